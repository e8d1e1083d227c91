// Fits a sine of a known frequency to a stretch of samples: the fitted
// tone's level against a reference amplitude, and the level of what the fit
// leaves over (aliases, images, distortion), both in dB.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolu::test {

struct ToneFit {
  double gainDb;
  double residualDb;
};

inline ToneFit FitTone(const std::vector<int16_t>& y, size_t from, double hz, int rate, double amplitude) {
  const double w = 2 * 3.14159265358979323846 * hz / rate;
  double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
  for (size_t i = from; i < y.size(); ++i) {
    double c = std::cos(w * static_cast<double>(i)), s = std::sin(w * static_cast<double>(i));
    cc += c * c;
    ss += s * s;
    cs += c * s;
    yc += y[i] * c;
    ys += y[i] * s;
  }
  double det = cc * ss - cs * cs;
  double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
  double rest = 0;
  for (size_t i = from; i < y.size(); ++i) {
    double e = y[i] - a * std::cos(w * static_cast<double>(i)) - b * std::sin(w * static_cast<double>(i));
    rest += e * e;
  }
  double n = static_cast<double>(y.size() - from);
  return {20 * std::log10(std::hypot(a, b) / amplitude + 1e-12),
          20 * std::log10(std::sqrt(rest / n) / (amplitude / std::sqrt(2.0)) + 1e-12)};
}

// Level of everything from `from` on against a tone of the given amplitude.
inline double LevelDb(const std::vector<int16_t>& y, size_t from, double amplitude) {
  double sum = 0;
  for (size_t i = from; i < y.size(); ++i) sum += static_cast<double>(y[i]) * y[i];
  return 20 * std::log10(std::sqrt(sum / static_cast<double>(y.size() - from)) / (amplitude / std::sqrt(2.0)) + 1e-12);
}

inline std::vector<int16_t> SineTone(double hz, int rate, int count, double amplitude) {
  std::vector<int16_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * 3.14159265358979323846 * hz * i / rate)));
  return v;
}

}  // namespace zolu::test
