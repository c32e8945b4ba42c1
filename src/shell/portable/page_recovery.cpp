#include "shell/portable/page_recovery.h"

#include "json/parse.h"

namespace mirvane::shell {

ReloadBackoff::Step ReloadBackoff::ended(Clock::time_point now) {
  if (in_a_row_ == 0 || now - reloaded_ >= kSteadyAfter) {
    in_a_row_ = 1;
  } else {
    ++in_a_row_;
  }
  Step step;
  step.in_a_row = in_a_row_;
  if (in_a_row_ >= kGiveUpAt) {
    step.give_up = true;
    return step;
  }
  if (in_a_row_ > 1) step.wait = kFirstWait * (1 << (in_a_row_ - 2));
  reloaded_ = now + step.wait;
  return step;
}

std::string pages_lost_text(std::string_view settings) {
  std::string language;
  if (auto doc = json::parse(settings)) {
    if (const json::Value* l = doc->find("language"); l && l->is_string()) language = l->as_string();
  }
  if (language == "es")
    return "Mirvane se ha detenido: sus ventanas dejaron de funcionar y no se pudieron "
           "recuperar. Vuelve a iniciarlo para seguir.";
  if (language == "ja")
    return "Mirvane を終了しました。ウィンドウが動かなくなり、回復できませんでした。"
           "続けるにはもう一度起動してください。";
  return "Mirvane has stopped: its windows stopped working and could not be brought back. "
         "Start it again to go on.";
}

}  // namespace mirvane::shell
