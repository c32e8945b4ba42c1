// The settings file reader on arbitrary bytes: it must end with a whole record or one
// positioned error, and a record it accepts must survive its own write and read unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "json/parse.h"
#include "records/app_config.h"
#include "records/remote.h"

using namespace mirvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto config = records::app_config_from_text(text);
  if (!config) {
    fuzz::check_positioned(config.error());
  } else {
    records::AppConfig expected = *config;
    expected.lock_position = false;  // read only: not in the written text
    expected.companionCharacter.clear();
    auto again = records::app_config_from_text(records::write_app_config(*config));
    if (!again) fuzz::broken("written settings do not read back", again.error());
    auto reply = json::parse(records::reply_app_config(*config));
    if (!reply) fuzz::broken("reply does not parse", reply.error());
    auto by_value = records::app_config_from_value(*reply);
    if (!by_value) fuzz::broken("reply does not read back", by_value.error());
    // NaN never reaches a record (JSON has none), so equality is exact.
    if (!(*again == expected) || !(*by_value == expected)) {
      fuzz::broken("round trip changed the record", text);
    }
  }

  // The same text as the value reader would see it, when it parses.
  if (auto v = json::parse(text)) {
    auto by_value = records::app_config_from_value(*v);
    if (!by_value) fuzz::check_one_line(by_value.error());
  }

  if (auto u = records::update_info_from_text(text); !u) fuzz::check_positioned(u.error());
  if (auto s = records::support_state_from_text(text); !s) fuzz::check_positioned(s.error());
  return 0;
}
