// The JSON parser on arbitrary bytes: a value or one positioned error; an accepted value writes
// out in both layouts and parses back to the same value; the argument readers never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "json/parse.h"
#include "json/value_read.h"
#include "json/write.h"
#include "records/app_config.h"
#include "records/remote.h"

using namespace mirvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = json::parse(text);
  if (!v) {
    fuzz::check_positioned(v.error());
    return 0;
  }
  // Reals print as the shortest text that reads back to the same double, so the trip is exact.
  for (auto layout : {json::Layout::compact, json::Layout::indented}) {
    auto back = json::parse(json::write(*v, layout));
    if (!back) fuzz::broken("written value does not parse", back.error());
    if (!(*back == *v)) fuzz::broken("round trip changed the value", text);
  }
  if (auto r = records::read_config_arg(*v, "save_config"); !r) fuzz::check_one_line(r.error());
  if (auto r = records::read_payload_arg(*v, "submit_feedback"); !r) {
    fuzz::check_one_line(r.error());
  }
  (void)json::read_u32(*v);
  (void)json::read_i32(*v);
  (void)json::read_f64(*v);
  (void)json::read_text_list(*v);
  (void)json::read_optional_text(v->find("k"));
  (void)json::describe(*v);
  return 0;
}
