/*
 * Gathers the manifest, permissions, embedded files and icon into one context. The asset table is
 * a function-local static, built on the first call, so the pointer to it stays valid in copies of
 * the context.
 */
#include "manifest/front_end/front_end.h"

#include "manifest/front_end/generated.h"

namespace mirvane::manifest {

const AssetTable& embedded_assets() {
  static const AssetTable table{generated::asset_entries()};
  return table;
}

AppContext generated_context() {
  AppContext ctx;
  ctx.manifest = application_manifest();
  ctx.permissions = &permission_set();
  ctx.assets = &embedded_assets();
  ctx.default_icon = WindowIcon{generated::kIconWidth, generated::kIconHeight,
                                generated::icon_rgba()};
  return ctx;
}

}  // namespace mirvane::manifest
