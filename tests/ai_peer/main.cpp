// The network side of the browser walks that ask the AI: a fake provider over
// real HTTPS with its own test CA, and a private keyring session. Prints one
// JSON line with what the walk hands to the test executable, then takes one
// command per line on stdin:
//   answer <JSON string>    the next call is answered with that text
//   play <name> [ms]        the provider's behaviour after queued answers
//   seen                    prints the bodies received so far, as a JSON array
// It ends, with the keyring session, when stdin closes.
//
// Usage: tavella-ai-peer <scratch-dir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_provider.h"
#include "support/keyring_session.h"
#include "support/test_ca.h"

namespace {

using tav::testing::FakeProvider;

constexpr const char* kKey = "sk-walk-0123456789";

const std::map<std::string, FakeProvider::Play> kPlays = {
    {"answer", FakeProvider::Play::answer},         {"status_401", FakeProvider::Play::status_401},
    {"status_429", FakeProvider::Play::status_429}, {"status_500", FakeProvider::Play::status_500},
    {"stall", FakeProvider::Play::stall},           {"slow", FakeProvider::Play::slow},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: tavella-ai-peer <scratch-dir>\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  tav::testing::TestCa ca;
  ca.write_cert(dir / "ca.pem");
  FakeProvider provider(ca.issue("127.0.0.1"), kKey);
  tav::testing::KeyringSession keyring(dir / "keyring");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  nlohmann::json ready{{"base", provider.base_url()},
                       {"ca", (dir / "ca.pem").string()},
                       {"dbus", bus ? bus : ""},
                       {"key", kKey}};
  std::cout << ready.dump() << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    std::string command = line.substr(0, line.find(' '));
    std::string rest = line.size() > command.size() ? line.substr(command.size() + 1) : "";
    if (command == "answer") {
      provider.queue(nlohmann::json::parse(rest).get<std::string>());
    } else if (command == "play") {
      std::string name = rest.substr(0, rest.find(' '));
      int ms = rest.size() > name.size() ? std::atoi(rest.c_str() + name.size() + 1) : 0;
      auto it = kPlays.find(name);
      if (it == kPlays.end()) {
        std::cerr << "tavella-ai-peer: unknown play " << name << "\n";
        return 2;
      }
      provider.play(it->second, std::chrono::milliseconds(ms));
    } else if (command == "seen") {
      nlohmann::json bodies = nlohmann::json::array();
      for (const auto& s : provider.seen()) bodies.push_back(s.body);
      std::cout << bodies.dump() << std::endl;
      continue;
    } else {
      std::cerr << "tavella-ai-peer: unknown command " << command << "\n";
      return 2;
    }
    std::cout << "ok" << std::endl;
  }
  return 0;
}
