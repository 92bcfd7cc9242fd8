#include "keystore/runtime.h"

#include "keystore/coin/registry.h"
#include "keystore/mnemonic/wordlists.h"
#include "keystore/result/codes.h"
#include "keystore/result/log_zero.h"

namespace keystore {
namespace {

// What the timer task's handler may reach, made before its thread starts.
TickHandler ReadyForTimer() {
  BuildErrorCodes();
  LogZero();
  return DispatchTick;
}

}  // namespace

Runtime::Runtime() : timer_(ReadyForTimer()) {
  coin::BuildCoinRegistry();
  mnemonic::CheckStoredWordLists();
}

}  // namespace keystore
