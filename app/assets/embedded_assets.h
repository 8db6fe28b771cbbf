#pragma once

#include "app/assets/asset_table.h"

namespace tessary::app {

// The built interface compiled into the program (generated at build time).
const AssetTable& embedded_asset_table();

}  // namespace tessary::app
