/*
 * Starts a program with fork and execv, collects its standard output and error through pipes, and
 * waits for its exit status, optionally running a callback meanwhile. run reads standard error on
 * its own thread and standard output on the calling thread, with the callback on a third, so a
 * full pipe never stalls the child. Also strips timestamps from log lines and offers a temporary
 * directory removed with its contents.
 */
#include "helpers/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

// Appends what `fd` gives to `out` until it ends or, with `untilNewline`,
// until `out` holds a line break; closes `fd` only at its end.
void drain(int fd, std::string& out, bool untilNewline = false) {
  char buf[4096];
  // With `untilNewline`, a read can take bytes past the newline; they stay in `out`, and `fd`
  // stays open for a later call.
  while (!(untilNewline && out.find('\n') != std::string::npos)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      ::close(fd);
      return;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Starts `binary` in `cwd` with its standard output and error on pipes;
// the child gets the write ends, the caller the read ends.
pid_t spawn(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd, int& out,
            int& err) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // A failed chdir or execv exits with 127, which the caller sees as the status.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  out = outPipe[0];
  err = errPipe[0];
  return pid;
}

// Runs the program; `whileRunning` gets the pid and, with `afterFirstLine`,
// the first line of standard output once it is there.
ProgramResult run(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                  bool afterFirstLine, const std::function<void(int pid, const std::string& line)>& whileRunning) {
  int out = -1, err = -1;
  const pid_t pid = spawn(binary, args, cwd, out, err);
  ProgramResult result;
  // Read alongside standard output, so a child blocked on a full error pipe cannot stall that
  // read.
  std::thread errReader([&] { drain(err, result.err); });
  if (afterFirstLine) drain(out, result.out, true);
  const auto newline = result.out.find('\n');
  // The first line is copied before the rest of the output is appended; with no newline the
  // substring is all output read.
  std::thread actor([&, firstLine = result.out.substr(0, newline)] {
    if (whileRunning && (!afterFirstLine || newline != std::string::npos)) whileRunning(pid, firstLine);
  });
  // When no newline came, the first drain hit end of file and already closed `out`, so reading is
  // skipped.
  if (!afterFirstLine || newline != std::string::npos) drain(out, result.out);
  errReader.join();
  actor.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProgramResult RunProgram(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd,
                         const std::function<void(int pid)>& whileRunning) {
  return run(binary, args, cwd, false, [&](int pid, const std::string&) {
    if (whileRunning) whileRunning(pid);
  });
}

ProgramResult RunProgramAfterFirstLine(const std::string& binary, const std::vector<std::string>& args,
                                       const std::string& cwd,
                                       const std::function<void(int pid, const std::string& line)>& whileRunning) {
  return run(binary, args, cwd, true, whileRunning);
}

std::vector<std::string> StripTimestamps(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only a line with '[' at index 0 and ']' at index 24 loses its first 25 characters; other
    // lines stay whole.
    if (line.size() >= 25 && line[0] == '[' && line[24] == ']') line = line.substr(25);
    lines.push_back(line);
  }
  return lines;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "imtest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` becomes the new directory's path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete on return.
  std::ofstream(File(name), std::ios::binary) << text;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

}  // namespace testsupport
