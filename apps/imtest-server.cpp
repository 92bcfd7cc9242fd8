// imtest-server [--listen HOST:PORT] [--db FILE] [--max-connections N]
// [--request-timeout SECONDS]: the reference IM test endpoint on SQLite,
// until SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "server/server.h"
#include "support/limits.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread inherits the mask
  // and the signals wait for sigwait below instead of ending the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  CLI::App app("imtest-server: the reference IM test endpoint on SQLite", "imtest-server");
  std::string listen = "127.0.0.1:8080";
  std::string db = "imtest-server.db";
  app.add_option("--listen", listen, "HOST:PORT to serve POST /test_model on; port 0 takes a free one")
      ->capture_default_str();
  app.add_option("--db", db, "SQLite database file; :memory: keeps nothing")->capture_default_str();
  // Numbers taken as text: a bad one gets the same kind of line and status as a bad address.
  const server::ServerSettings defaults;
  std::string maxConnectionsText = std::to_string(defaults.maxConnections);
  app.add_option("--max-connections", maxConnectionsText,
                 "open connections served at once; past them a new one gets 503")
      ->type_name("N")
      ->capture_default_str();
  std::string requestTimeoutText =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(defaults.requestTimeout).count());
  app.add_option("--request-timeout", requestTimeoutText,
                 "seconds a connection may wait for a request to arrive in full before it is closed")
      ->type_name("SECONDS")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  const auto address = support::ParseHostPort(listen);
  if (!address) {
    std::cerr << "imtest-server: --listen takes HOST:PORT, not " << listen << "\n";
    return 2;
  }
  server::ServerSettings settings = defaults;
  const auto maxConnections = server::ParseMaxConnections(maxConnectionsText);
  if (!maxConnections) {
    std::cerr << "imtest-server: --max-connections takes a whole number from 1 to " << server::kMostMaxConnections
              << ", not " << maxConnectionsText << "\n";
    return 2;
  }
  settings.maxConnections = *maxConnections;
  const auto requestTimeout = server::ParseRequestTimeout(requestTimeoutText);
  if (!requestTimeout) {
    std::cerr << "imtest-server: --request-timeout takes seconds above 0 and up to "
              << server::kLongestRequestTimeout.count() << ", not " << requestTimeoutText << "\n";
    return 2;
  }
  settings.requestTimeout = *requestTimeout;
  // Every connection is an open file: take all the system allows.
  const std::uint64_t openFiles = support::RaiseOpenFileLimit();
  try {
    const server::Server running(*address, db, settings);
    if (running.MaxConnections() < settings.maxConnections) {
      std::cerr << "imtest-server: open files are limited to " << openFiles << ", which leaves room for "
                << running.MaxConnections() << " connections, not the " << settings.maxConnections
                << " of --max-connections\n";
    }
    std::cout << "imtest-server listening on " << running.Address() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    std::cerr << "imtest-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
