#pragma once
// StoreFile: the Store of a wallet (or of a key store without a wallet) in
// one file, written through file_helpers.h.
#include <cstddef>
#include <memory>
#include <string>

#include "keystore/file/file_helpers.h"
#include "keystore/records/store.h"

namespace keystore::file {

// No wallet file comes near this; a bigger one is not ours.
inline constexpr std::size_t kMaxWalletFileSize = 16u << 20;

class StoreFile final : public Store {
 public:
  // Settle: a load settles leftover temporary files first. Look: a load
  // changes nothing on the disk; it reads what a settling load would read.
  enum class LoadMode { Settle, Look };

  explicit StoreFile(std::string filePath, SaveMode firstSave = SaveMode::Replace, LoadMode loadMode = LoadMode::Settle)
      : filePath(std::move(filePath)), firstSave_(firstSave), loadMode_(loadMode) {}

  // Settles leftover temporary files (unless looking), then reads the file:
  // 40009 with an empty message when it is missing, 40007 naming the fault
  // when it is no regular file or bigger than kMaxWalletFileSize, code 2 with
  // the text on a failure.
  ValueWithError<Bytes> Load() override;
  // Creates the file's directory when missing and replaces the file; code 2
  // with the text on a failure. With CreateOnly the first save creates the
  // file: 40010 when it exists by then.
  ERROR Save(ByteView bytes) override;

  std::string filePath;

 private:
  SaveMode firstSave_;
  LoadMode loadMode_;
};

std::unique_ptr<StoreFile> NewStoreFile(std::string filePath);

}  // namespace keystore::file
