/*
 * Runs the key store's start-up steps once, stopping the process when a code registration fails.
 */
#include "keystore/startup.h"

#include "keystore/coin/coins.h"
#include "keystore/coin/settings.h"
#include "keystore/mnemonic/wordlists.h"
#include "keystore/result/codes.h"
#include "keystore/result/log_zero.h"
#include "keystore/result/support.h"
#include "keystore/result/timer_task.h"

namespace keystore {
namespace {

void StopOn(const Failure& failure) {
  if (failure) FatalStop(failure.Text());
}

bool RunStartup() {
  StopOn(RegisterSupportCodes());
  LogZero();
  SupportTimerTask();
  StopOn(RegisterKeystoreCodes());
  coin::InitCoinTypeCustom();
  coin::RegisterCoinBuilders();
  mnemonic::CheckStoredWordLists();
  return true;
}

}  // namespace

void EnsureStarted() {
  // A function-local static runs RunStartup once, even when several translation units or threads
  // reach EnsureStarted.
  [[maybe_unused]] static const bool done = RunStartup();
}

}  // namespace keystore
