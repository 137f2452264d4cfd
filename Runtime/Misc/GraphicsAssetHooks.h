#pragma once
// The player's, the loader's and the engine clean-up's entries for textures,
// shader assets, materials, render textures and their pool, and lightmap
// settings (ZorvaGraphics, below this library).
void InstallGraphicsAssetHooks();
