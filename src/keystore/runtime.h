#pragma once
// The key store's start-up, made at the top of main() of a program that uses
// the key store and kept to its end. The registries (result codes, coin
// settings and registry, word lists) make themselves on first use; Runtime
// makes them at once, in the order they rest on each other, so that a damaged
// stored word list stops the program before it does anything. It owns the one
// thing the key store runs in the background, the support package's timer
// task, and its destructor stops that task's thread.
#include "keystore/result/timer_task.h"

namespace keystore {

class Runtime {
 public:
  // In this order: the support codes 0 to 2 and the key store codes 40001 to
  // 40021; LogZero; the timer task; the coin settings and the coin registry;
  // the check of the stored word lists.
  Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Dispatches due ticks through the tick class dictionary.
  TimerTask& Timer() { return timer_; }

 private:
  TimerTask timer_;
};

}  // namespace keystore
