#pragma once
// Inline SVG charts for pages that must stand alone: no script, no external
// reference, no xmlns URL (an <svg> inside HTML needs none). The drawing
// scales with the page through its viewBox; the caller decides what the
// points mean.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stats::svg {

// Text fit for HTML and SVG content and attribute values: & < > " ' escaped,
// invalid UTF-8 replaced by U+FFFD.
std::string Escape(std::string_view text);

struct Point {
  double x = 0;
  double y = 0;  // NaN: no value here; the line breaks
};

struct Series {
  std::string label;
  std::string colour;         // a CSS colour
  std::vector<Point> points;  // ascending by x
  bool dashed = false;        // a reference line rather than a measured one
};

// Lines over a linear x axis from xMin to xMax; the y axis starts at 0, or
// is logarithmic over the decades the values span (values ≤ 0 leave a gap).
// Series of few points also show each point as a dot.
struct LineChart {
  std::string title;  // what a screen reader says of it
  std::string xLabel;
  std::string yLabel;
  double xMin = 0;
  double xMax = 1;
  std::vector<Series> series;
  bool logY = false;
  std::string id;  // the chart's data-chart hook; empty: none
};

// Series with at most this many points draw a dot at each.
inline constexpr std::size_t kDottedPoints = 60;

// One bar from `from` to `to` on the x axis.
struct Bar {
  double from = 0;
  double to = 0;
  std::uint64_t count = 0;
};

// Counts over a logarithmic x axis from xMin to xMax (both > 0).
struct BarChart {
  std::string id;  // the chart's data-chart hook; empty: none
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::string colour;
  double xMin = 1;
  double xMax = 10;
  std::vector<Bar> bars;
};

std::string Render(const LineChart& chart);
std::string Render(const BarChart& chart);

}  // namespace stats::svg
