#pragma once
// StoreFile: the Store of a wallet (or of a key store without a wallet) in
// one file, written through file_helpers.h.
#include <memory>
#include <string>

#include "keystore/records/store.h"

namespace keystore::file {

class StoreFile final : public Store {
 public:
  explicit StoreFile(std::string filePath) : filePath(std::move(filePath)) {}

  // Settles leftover temporary files, then reads the file: 40009 with an
  // empty message when it is missing, code 2 with the text on a failure.
  ValueWithError<Bytes> Load() override;
  // Creates the file's directory when missing and replaces the file; code 2
  // with the text on a failure.
  ERROR Save(ByteView bytes) override;

  std::string filePath;
};

std::unique_ptr<StoreFile> NewStoreFile(std::string filePath);

}  // namespace keystore::file
