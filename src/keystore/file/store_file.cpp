#include "keystore/file/store_file.h"

#include "keystore/file/file_helpers.h"
#include "support/file.h"

namespace keystore::file {

ValueWithError<Bytes> StoreFile::Load() {
  if (auto err = RenameTempFile(filePath)) return {{}, SystemFail(err)};
  auto [exists, err] = PathExists(filePath);
  if (err) return {{}, SystemFail(err)};
  if (!exists) return {{}, Fail(ERROR_code_wallet_file_not_exist)};
  std::string content;
  if (auto readErr = support::ReadWholeFile(filePath, content)) return {{}, SystemFail(readErr)};
  return {ToBytes(AsBytes(content)), Success()};
}

ERROR StoreFile::Save(ByteView bytes) {
  if (auto err = CheckCreateDir(DirOf(filePath))) return SystemFail(err);
  if (auto err = SaveFile(filePath, bytes)) return SystemFail(err);
  return Success();
}

std::unique_ptr<StoreFile> NewStoreFile(std::string filePath) {
  return std::make_unique<StoreFile>(std::move(filePath));
}

}  // namespace keystore::file
