// messages of the endpoint through HTTP.
#include "server/server_fixture.h"

namespace {

using namespace testsupport;

}  // namespace
