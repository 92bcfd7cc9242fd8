// Figures of the key store's slow paths: our PBKDF2 check hash against raw
// OpenSSL on the same input, mnemonic to BIP-39 seed, and GetIndexKey on a
// cold and a warm cache. Prints; never fails.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "keystore/keytree/key_tree_generator.h"
#include "keystore/mnemonic/mnemonic.h"
#include "keystore/sealing/check_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` timings of `work`, in seconds: the least disturbed run.
double BestSeconds(int runs, const std::function<void()>& work) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

const std::string kWords =
    "legal winner thank year wave sausage worth useful legal winner thank yellow";
const std::string kPassword = "907135";
const keystore::Bytes kSalt(16, 0x5a);

void Pbkdf2() {
  constexpr int kRounds = 200000;
  constexpr int kRuns = 10;
  unsigned char out[32];
  // Timed only: the hash itself is not wanted.
  const auto runOurs = [&] { (void)keystore::sealing::HashPassword(kPassword, kSalt, kRounds); };
  const auto runRaw = [&] {
    PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(),
                      static_cast<int>(kSalt.size()), kRounds, EVP_sha256(), sizeof out, out);
  };
  double ours = 1e30, raw = 1e30;
  // Interleaved, each first in turn, so that both see the same machine state.
  for (int i = 0; i < kRuns; ++i) {
    if (i % 2 == 0) {
      ours = std::min(ours, BestSeconds(1, runOurs));
      raw = std::min(raw, BestSeconds(1, runRaw));
    } else {
      raw = std::min(raw, BestSeconds(1, runRaw));
      ours = std::min(ours, BestSeconds(1, runOurs));
    }
  }
  std::printf("pbkdf2-hmac-sha256 check hash: ours %.0f it/s, raw OpenSSL %.0f it/s, ratio %.3f (needs >= 0.95)\n",
              kRounds / ours, kRounds / raw, raw / ours);
}

void MnemonicToSeed() {
  constexpr int kSeeds = 50;
  // Timed only: the seeds themselves are not wanted.
  const double seconds = BestSeconds(3, [] {
    for (int i = 0; i < kSeeds; ++i) (void)keystore::mnemonic::NewSeedWithErrorChecking(kWords, "");
  });
  std::printf("mnemonic to BIP-39 seed: %.3f ms per seed (%.0f seeds/s)\n", seconds / kSeeds * 1e3,
              kSeeds / seconds);
}

void IndexKey() {
  using keystore::keytree::Hardened;
  constexpr int kCold = 50;
  constexpr int kWarm = 100000;
  auto generator = keystore::keytree::NewKeyTreeGeneratorByMnemonic(kWords).value;
  std::vector<std::unique_ptr<keystore::keytree::KeyTreeGenerator>> fresh;
  for (int i = 0; i < kCold; ++i) {
    fresh.push_back(std::make_unique<keystore::keytree::KeyTreeGenerator>(
        keystore::SecretText(kWords), keystore::SecretText(), generator->GetMasterKey().value));
  }
  // Timed only: the keys themselves are not wanted.
  const double cold = BestSeconds(1, [&] {
    for (auto& g : fresh) (void)g->GetIndexKey(Hardened(44), Hardened(733), Hardened(0), 0, 0);
  });
  const double warm = BestSeconds(3, [&] {
    for (int i = 0; i < kWarm; ++i) (void)generator->GetIndexKey(Hardened(44), Hardened(733), Hardened(0), 0, 0);
  });
  std::printf("GetIndexKey m/44'/733'/0'/0/0: cold cache %.1f us, warm cache %.3f us (%.0fx)\n",
              cold / kCold * 1e6, warm / kWarm * 1e6, (cold / kCold) / (warm / kWarm));
}

}  // namespace

int main() {
  Pbkdf2();
  MnemonicToSeed();
  IndexKey();
  return 0;
}
