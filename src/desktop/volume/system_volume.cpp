#include "desktop/volume/system_volume.h"

#include "desktop/input/media_key.h"
#include "desktop/volume/pulse/pulse_endpoint.h"

namespace mirvane::desktop::volume {
namespace {

class MediaVolumeKeys final : public VolumeKeys {
 public:
  void press(VolumeKey key, int times) override {
    const auto media = key == VolumeKey::Up ? input::MediaKey::VolumeUp
                                            : input::MediaKey::VolumeDown;
    for (int i = 0; i < times; ++i) {
      // A desktop without the key in its keymap cannot be driven; the fallback goes on counting
      // the steps as made, as it does for keys nobody acts on.
      if (!input::send_media_key(media)) return;
    }
  }
};

VolumeService& service() {
  // Never destroyed: the endpoint's sound-server thread must outlive every caller, and the
  // process ends without tearing it down.
  static VolumeService* instance =
      new VolumeService([] { return open_pulse_endpoint(); }, media_volume_keys());
  return *instance;
}

}  // namespace

VolumeKeys& media_volume_keys() {
  static MediaVolumeKeys* keys = new MediaVolumeKeys();
  return *keys;
}

Result<std::uint32_t> init_volume() { return service().init_volume(); }
std::uint32_t init_volume_readonly(std::uint32_t last_volume) {
  return service().init_volume_readonly(last_volume);
}
std::uint32_t get_volume() { return service().get_volume(); }
Result<void> set_volume(std::uint32_t level) { return service().set_volume(level); }
VolumeEndpoint* endpoint_volume() { return service().endpoint_volume(); }

}  // namespace mirvane::desktop::volume
