#pragma once
// Smooth two-dimensional gradient noise (Perlin's improved noise on a fixed permutation), mapped to
// 0..1. The same inputs give the same value on every run and platform.
namespace fr {

/// Noise at (x, y): 0..1, 0.5 on every integer lattice point, smooth in between.
float PerlinNoise(float x, float y);

} // namespace fr
