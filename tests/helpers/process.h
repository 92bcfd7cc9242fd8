#pragma once
// Runs a program in a directory and collects its standard output and status.
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                         const std::function<void(int pid)>& whileRunning = {});

// As RunProgram, but `whileRunning` starts once the program has written its
// first line on standard output (a server's address), and gets that line
// without its newline; it does not run when the program ends before one.
// The result's `out` holds every line, the first included.
ProgramResult RunProgramAfterFirstLine(const std::string& binary, const std::vector<std::string>& args,
                                       const std::string& cwd,
                                       const std::function<void(int pid, const std::string& line)>& whileRunning);

// The lines of `text` with the leading "[timestamp]" of log lines removed.
std::vector<std::string> StripTimestamps(const std::string& text);

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testsupport
