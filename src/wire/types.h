#pragma once
// Shorthands of the wire records: the recurring optional field types and the
// field keyed by its own name.
#include <cstdint>
#include <optional>
#include <string>

#include "json/codec.h"

namespace wire {

// A field the caller may leave unset; its table says whether an unset one is
// left out or written as null.
using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

}  // namespace wire

namespace data {
using wire::OptInt;
using wire::OptText;
}  // namespace data

// A field keyed by its own name, as the server's rows and messages are.
#define WIRE_OWN_KEY(Record, Member) ::json::field(#Member, &Record::Member)
