// The application's commands, one row each.
//
// Adding a command: include its body's header and add one line to kRows,
//   row<&area::body>("command_name", Mode::main, Text{"url"}, App{"appHandle"}),
// with its arguments in the order the view's call lists them, as kinds from dispatch_adapters.h
// (Text, TextList, OptText, U32, I32, F64, Flag, AnyJson, OptJson, RecordArg<T, read_..._arg>,
// OptRecordArg<T, ..._from_value>, App, Window); the body takes their value types in the same order (App converts to
// shell::AppHandle& or to shell::AppPtr) and returns a value, a Result<T>, Result<void> or
// PlainText. A reply type that is a record names its writer in reply_of below. Link the body's library in dispatch.cmake. Order in the list does not
// matter: the table is sorted at compile time. Only a command whose real body exists gets a row;
// a name without a row is answered by the shell as not found.
#include "app/command_table.h"

#include "commands/companion/companion.h"
#include "commands/palette_png/palette_png.h"
#include "commands/previews/previews.h"
#include "commands/remote/remote.h"
#include "commands/resources/resources.h"
#include "commands/storage/storage.h"
#include "commands/windows/windows.h"
#include "desktop/clipboard/system_clipboard.h"
#include "desktop/input/commands.h"
#include "desktop/lupa/lupa.h"
#include "desktop/media/media_session.h"
#include "desktop/volume/system_volume.h"
#include "records/app_config.h"
#include "records/remote.h"
#include "records/replies.h"

namespace mirvane::app {

// What each record a command answers with is written by.
template <>
inline constexpr ReplyWriter<records::AppConfig> reply_of<records::AppConfig> =
    &records::reply_app_config;
template <>
inline constexpr ReplyWriter<records::UpdateInfo> reply_of<records::UpdateInfo> =
    &records::reply_update_info;
template <>
inline constexpr ReplyWriter<records::SupportState> reply_of<records::SupportState> =
    &records::reply_support_state;
template <>
inline constexpr ReplyWriter<records::CompanionImportResult>
    reply_of<records::CompanionImportResult> = &records::reply_companion_import_result;
template <>
inline constexpr ReplyWriter<records::MediaInfo> reply_of<records::MediaInfo> =
    &records::reply_media_info;
template <>
inline constexpr ReplyWriter<std::vector<records::ClipboardFileEntry>>
    reply_of<std::vector<records::ClipboardFileEntry>> = &records::reply_clipboard_file_entries;

namespace {

namespace st = commands::storage;
namespace rs = commands::resources;
namespace wn = commands::windows;
namespace in = desktop::input;
namespace lu = desktop::lupa;
namespace cp = commands::companion;
namespace pv = commands::previews;
namespace rm = commands::remote;
namespace pp = commands::palette_png;
namespace cb = desktop::clipboard::system;
namespace vol = desktop::volume;
namespace md = desktop::media;

using Config = RecordArg<records::AppConfig, &records::read_config_arg>;
using OptConfig = OptRecordArg<records::AppConfig, &records::app_config_from_value>;
using Feedback = RecordArg<records::FeedbackPayload, &records::read_payload_arg>;

Result<void> stik_tween_step(CallingWindow win, double x, double y, double w, double h) {
  return wn::stik_tween_step(*win.app, win.label, x, y, w, h);
}

constexpr auto kRows = sorted_rows(std::array{
    // Settings, palettes and notes
    row<&st::load_config>("load_config", Mode::main, App{"appHandle"}),
    row<&st::save_config>("save_config", Mode::main, Config{"config"}, OptConfig{"base"},
                          App{"appHandle"}),
    row<&st::export_config>("export_config", Mode::main, Config{"config"}, Text{"filePath"}),
    row<&st::import_config>("import_config", Mode::main, Text{"filePath"}),
    row<&st::load_palettes>("load_palettes", Mode::main, App{"appHandle"}),
    row<&st::save_palettes>("save_palettes", Mode::main, App{"appHandle"}, AnyJson{"data"},
                            OptJson{"base"}),
    row<&st::load_notes>("load_notes", Mode::main, App{"appHandle"}),
    row<&st::save_notes>("save_notes", Mode::main, App{"appHandle"}, AnyJson{"data"},
                         OptJson{"base"}),
    // Resource pages
    row<&rs::get_cajon_asset>("get_cajon_asset", Mode::main, App{"appHandle"}),
    row<&rs::get_apagado_asset>("get_apagado_asset", Mode::main, App{"appHandle"}),
    row<&rs::get_notepad_asset>("get_notepad_asset", Mode::main, App{"appHandle"}),
    row<&rs::get_palette_asset>("get_palette_asset", Mode::main, App{"appHandle"}),
    // Links, shortcuts and windows
    row<&wn::open_url>("open_url", Mode::main, App{"app"}, Text{"url"}),
    row<&wn::open_update_url>("open_update_url", Mode::main, App{"app"}, Text{"url"}),
    row<&wn::open_paypal>("open_paypal", Mode::main, App{"app"}),
    row<&wn::open_shortcut>("open_shortcut", Mode::main, App{"app"}, Text{"target"}),
    row<&stik_tween_step>("stik_tween_step", Mode::main, Window{"window"}, F64{"x"}, F64{"y"},
                          F64{"w"}, F64{"h"}),
    row<&wn::close_configurator>("close_configurator", Mode::main, App{"appHandle"}),
    row<&wn::exit_app>("exit_app", Mode::main, App{"appHandle"}),
    // Palette picture, drawer previews and companion characters
    row<&pp::save_palette_png>("save_palette_png", Mode::task, App{"appHandle"}, Text{"dataUrl"},
                               Text{"name"}),
    row<&pv::get_preview>("get_preview", Mode::task, App{"appHandle"}, Text{"path"}, U32{"px"}),
    row<&pv::path_is_dir>("path_is_dir", Mode::main, Text{"path"}),
    row<&cp::list_companion_characters>("list_companion_characters", Mode::main, App{"appHandle"}),
    row<&cp::import_companion_character>("import_companion_character", Mode::task,
                                         App{"appHandle"}),
    row<&cp::delete_companion_character>("delete_companion_character", Mode::main,
                                         App{"appHandle"}, Text{"name"}),
    row<&cp::get_companion_assets>("get_companion_assets", Mode::main, App{"appHandle"}),
    row<&cp::init_companion_videos>("init_companion_videos", Mode::main, App{"appHandle"}),
    row<&cp::get_companion_video_path>("get_companion_video_path", Mode::main, App{"appHandle"},
                                       Text{"filename"}),
    // Remote service
    row<&rm::check_for_update>("check_for_update", Mode::main, Text{"url"}),
    row<&rm::fetch_support_state>("fetch_support_state", Mode::main, Text{"url"}),
    row<&rm::submit_feedback>("submit_feedback", Mode::main, Feedback{"payload"}),
    // Synthetic input
    row<&in::do_simulate_key>("do_simulate_key", Mode::main, App{"app"}, Text{"key"}),
    row<&in::do_simulate_keys>("do_simulate_keys", Mode::main, App{"app"}, TextList{"keys"},
                               OptText{"windowLabel"}),
    row<&in::do_simulate_media>("do_simulate_media", Mode::main, App{"app"}, Text{"action"}),
    row<&in::do_simulate_mouse>("do_simulate_mouse", Mode::main, App{"app"}, Text{"action"}),
    // Magnifier and colour picker
    row<&lu::lupa_start>("lupa_start", Mode::task, App{"appHandle"}, I32{"x"}, I32{"y"},
                         I32{"w"}, I32{"h"}, Flag{"once"}, OptText{"target"}),
    row<&lu::lupa_stop>("lupa_stop", Mode::task),
    // Clipboard, system volume and media session
    row<&cb::clipboard_file_paths>("clipboard_file_paths", Mode::main),
    row<&cb::copy_text_to_clipboard>("copy_text_to_clipboard", Mode::main, Text{"text"}),
    row<&cb::copy_files_to_clipboard>("copy_files_to_clipboard", Mode::main, TextList{"paths"}),
    // Serial: each may wait for the sound server, and they share its state.
    row<&vol::init_volume>("init_volume", Mode::serial),
    row<&vol::init_volume_readonly>("init_volume_readonly", Mode::serial, U32{"lastVolume"}),
    row<&vol::get_volume>("get_volume", Mode::serial),
    row<&vol::set_volume>("set_volume", Mode::serial, U32{"level"}),
    row<&md::read_media_session>("get_media_info", Mode::main_worker),
});
static_assert(names_unique(kRows), "a command name is listed twice");

}  // namespace

std::span<const CommandRow> command_table() { return kRows; }

}  // namespace mirvane::app
