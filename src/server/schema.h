#pragma once
// The schema of the server's database (schema.sql, embedded at build time).
#include <string_view>

namespace server {

extern const std::string_view kSchema;

}  // namespace server
