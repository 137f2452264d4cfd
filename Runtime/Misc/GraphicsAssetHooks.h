#pragma once
// The player's and the engine clean-up's entries for shader assets, materials,
// render textures and their pool, and lightmap settings (ZorvaGraphics, below
// this library). Installed with the build's class list.
void InstallGraphicsAssetHooks();
