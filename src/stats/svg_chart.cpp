/*
 * Renders line charts and bar charts over a logarithmic x axis as standalone SVG markup in a fixed
 * 1000 by 280 drawing. Each Render first picks its y Scale and ticks, either linear from zero or
 * logarithmic over whole decades, then its x Scale and ticks. Frame writes the opening tag, grid,
 * axes, labels and legend, and the series paths or bars are appended after it before the closing
 * tag. Scale maps data into the plot box inside fixed margins, and every piece of caller text goes
 * through Escape.
 */
#include "stats/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "json/utf8.h"

namespace stats::svg {
namespace {

// The drawing's own units; the page scales it to its width.
constexpr double kWidth = 1000;
constexpr double kHeight = 280;
constexpr double kLeft = 64;
constexpr double kRight = 16;
constexpr double kTop = 30;  // room for the legend
constexpr double kBottom = 44;
// The plot box runs from x 64 to 984 and y 30 to 236. SVG y grows downward, so kPlotBottom holds
// the larger value.
constexpr double kPlotLeft = kLeft;
constexpr double kPlotRight = kWidth - kRight;
constexpr double kPlotTop = kTop;
constexpr double kPlotBottom = kHeight - kBottom;

// One decimal: 123.456 becomes "123.5".
std::string Coord(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A tick's text with as many decimals as the step between ticks needs.
std::string TickLabel(double v, double step) {
  // Decimals come from the step. Step 0.2 gives ceil(0.699) = 1 and step 0.05 gives ceil(1.301) =
  // 2. The 1e-9 keeps an exact power such as 0.1 at 1 decimal instead of rounding up to 2.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

struct Tick {
  double value;
  std::string label;
};

// Maps data to drawing units, linearly or on a log scale.
struct Scale {
  // lo and hi are the data range, and from and to are the drawing coordinates they land on. The y
  // scales pass kPlotBottom as from, so larger values sit higher.
  double lo;
  double hi;
  bool log;
  double from;
  double to;

  double At(double v) const {
    // On a log scale with lo 1 and hi 100, v 10 gives share 0.5. Values outside [lo, hi] give a
    // share outside 0..1 and land outside the plot box.
    const double share = log ? std::log(v / lo) / std::log(hi / lo) : (v - lo) / (hi - lo);
    return from + share * (to - from);
  }
};

// About five ticks of 1, 2 or 5 × 10^k from 0 up to at least `max`.
std::vector<Tick> LinearTicks(double max, bool whole) {
  // This also catches NaN. It keeps log10 defined, so an empty or all-negative input still gets
  // ticks 0 and 1.
  if (!(max > 0) || !std::isfinite(max)) max = 1;
  const double raw = max / 5;
  const double magnitude = std::pow(10, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  // Worked example: max 37 gives raw 7.4, magnitude 1 and f 7.4, so step 10 and ticks 0 to 40. Max
  // 0.8 gives raw 0.16 and f 1.6, so step 0.2.
  double step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * magnitude;
  // Counts and whole-number axes never get a fractional step. For max 3 the step 0.5 is raised to
  // 1, giving ticks 0 to 3.
  if (whole) step = std::max(step, 1.0);
  // The last tick is at least max, and callers use it as the top of the scale. The 1e-9 stops
  // rounding noise from adding one more tick when max is an exact multiple of step.
  const int count = static_cast<int>(std::ceil(max / step - 1e-9));
  std::vector<Tick> ticks;
  for (int i = 0; i <= count; ++i) ticks.push_back({i * step, TickLabel(i * step, step)});
  return ticks;
}

// 1, 2 and 5 × 10^k inside [lo, hi]; only the powers of ten when those are
// too many, and the ends when nothing else falls inside.
std::vector<Tick> LogTicks(double lo, double hi) {
  std::vector<Tick> all;
  std::vector<Tick> decades;
  // The loop covers whole decades around lo and hi, so both must be greater than 0.
  for (int k = static_cast<int>(std::floor(std::log10(lo))); k <= static_cast<int>(std::ceil(std::log10(hi))); ++k) {
    const double power = std::pow(10, k);
    for (const double m : {1, 2, 5}) {
      const double v = m * power;
      // The tolerance keeps values that equal lo or hi apart from pow rounding.
      if (v < lo * (1 - 1e-9) || v > hi * (1 + 1e-9)) continue;
      // The precision follows the decade, so 0.02 with power 0.01 prints as "0.02".
      all.push_back({v, TickLabel(v, power)});
      if (m == 1) decades.push_back(all.back());
    }
  }
  // For 1 to 10000 there are 13 ticks (1, 2, 5, 10 … 10000), so only 1, 10, 100, 1000 and 10000
  // are kept.
  if (all.size() > 10 && decades.size() >= 2) return decades;
  if (all.size() >= 2) return all;
  // When fewer than two ticks fall inside, only the ends show. For lo 3 and hi 4 the step is 0.1,
  // giving "3.0" and "4.0".
  const double step = std::pow(10, std::floor(std::log10(hi - lo)) - 1);
  return {{lo, TickLabel(lo, step)}, {hi, TickLabel(hi, step)}};
}

void Line(std::string& out, double x1, double y1, double x2, double y2, std::string_view cls) {
  out += "<line class=\"" + std::string(cls) + "\" x1=\"" + Coord(x1) + "\" y1=\"" + Coord(y1) + "\" x2=\"" +
         Coord(x2) + "\" y2=\"" + Coord(y2) + "\"/>";
}

// The text is escaped, but extra is appended as raw attribute markup.
void Text(std::string& out, double x, double y, std::string_view anchor, std::string_view text,
          std::string_view extra = {}) {
  out += "<text x=\"" + Coord(x) + "\" y=\"" + Coord(y) + "\" text-anchor=\"" + std::string(anchor) + "\"" +
         std::string(extra) + ">" + Escape(text) + "</text>";
}

// The opening tag, grid, ticks, axis labels and legend of a chart.
std::string Frame(std::string_view id, std::string_view title, const Scale& x, const std::vector<Tick>& xTicks, const Scale& y,
                  const std::vector<Tick>& yTicks, std::string_view xLabel, std::string_view yLabel,
                  const std::vector<Series>& legend) {
  std::string out = "<svg class=\"chart\"";
  // The data-chart hook is written only when id is non-empty, and the title becomes the
  // aria-label.
  if (!id.empty()) out += " data-chart=\"" + Escape(id) + "\"";
  out += " viewBox=\"0 0 " + Coord(kWidth) + " " + Coord(kHeight) + "\" role=\"img\" aria-label=\"" +
         Escape(title) + "\">";
  for (const Tick& t : yTicks) {
    Line(out, kPlotLeft, y.At(t.value), kPlotRight, y.At(t.value), "grid");
    // The labels are right-aligned 6 units left of the plot. The +4 lowers the baseline toward the
    // grid line.
    Text(out, kPlotLeft - 6, y.At(t.value) + 4, "end", t.label);
  }
  for (const Tick& t : xTicks) {
    Line(out, x.At(t.value), kPlotBottom, x.At(t.value), kPlotBottom + 5, "axis");
    Text(out, x.At(t.value), kPlotBottom + 18, "middle", t.label);
  }
  Line(out, kPlotLeft, kPlotBottom, kPlotRight, kPlotBottom, "axis");
  Line(out, kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom, "axis");
  Text(out, (kPlotLeft + kPlotRight) / 2, kHeight - 6, "middle", xLabel);
  const double middle = (kPlotTop + kPlotBottom) / 2;
  // The label is rotated about its own anchor, so it reads from bottom to top.
  Text(out, 14, middle, "middle", yLabel, " transform=\"rotate(-90 14 " + Coord(middle) + ")\"");
  double at = kPlotLeft;
  for (const Series& s : legend) {
    out += "<rect class=\"legend\" x=\"" + Coord(at) + "\" y=\"8\" width=\"14\" height=\"10\" fill=\"" +
           Escape(s.colour) + "\"/>";
    Text(out, at + 20, 17, "start", s.label);
    // The legend advances left to right by an estimate of 40 plus 7 per byte of label, with no
    // wrapping.
    at += 40 + 7.0 * static_cast<double>(s.label.size());
  }
  return out;
}

// NaN is always a gap, and on a log axis so is any value of 0 or less, whose log is undefined.
bool Drawable(double v, bool logY) { return !std::isnan(v) && (!logY || v > 0); }

// A path through the points with a gap wherever y has no value; a lone
// point still shows as a dot through its round cap, and few points show a
// dot each.
std::string SeriesPath(const Series& s, const Scale& x, const Scale& y) {
  std::string d;
  std::string dots;
  bool inRun = false;
  // The point count includes the gap points.
  const bool dotted = s.points.size() <= kDottedPoints;
  for (const Point& p : s.points) {
    if (!Drawable(p.y, y.log)) {
      // After a gap, the next drawable point opens a new subpath with M.
      inRun = false;
      continue;
    }
    d += (inRun ? " L" : " M") + Coord(x.At(p.x)) + " " + Coord(y.At(p.y));
    // A zero-length segment after each M lets a lone point still paint through the stroke's cap.
    // For y values 1, NaN, 2, 3 the path is "M… l0 0 M… l0 0 L…".
    if (!inRun) d += " l0 0";
    inRun = true;
    if (dotted)
      dots += "<circle class=\"dot\" cx=\"" + Coord(x.At(p.x)) + "\" cy=\"" + Coord(y.At(p.y)) + "\" r=\"3\" fill=\"" +
              Escape(s.colour) + "\"/>";
  }
  // A dashed series gets the dash pattern 6 4. The dots follow the path, so they paint above it.
  return "<path class=\"series\" data-series=\"" + Escape(s.label) + "\" stroke=\"" + Escape(s.colour) + "\"" +
         (s.dashed ? " stroke-dasharray=\"6 4\"" : "") + " d=\"" + d + "\"/>" + dots;
}

// Whole decades around the values > 0, at least one.
std::pair<double, double> Decades(const std::vector<Series>& series) {
  // hi stays 0 when no value is above 0, which selects the default 1 to 10.
  double lo = std::numeric_limits<double>::max();
  double hi = 0;
  for (const Series& s : series)
    for (const Point& p : s.points)
      if (Drawable(p.y, true)) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
      }
  if (hi == 0) return {1, 10};
  lo = std::pow(10, std::floor(std::log10(lo)));
  // lo rounds down and hi rounds up to powers of ten, so values 3 and 450 give 1 to 1000. The 1e-9
  // keeps an exact power such as 100 from rising a decade.
  hi = std::pow(10, std::ceil(std::log10(hi) - 1e-9));
  // A single value of 100 gives lo and hi both 100, widened to 1000. This keeps hi above lo,
  // because log(hi/lo) divides the share.
  return {lo, std::max(hi, lo * 10)};
}

}  // namespace

std::string Escape(std::string_view text) {
  // Sanitising first means each byte below belongs to valid UTF-8. Multi-byte sequences never
  // contain the five escaped ASCII bytes, so they copy through unchanged.
  const std::string valid = json::toValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (const char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Render(const LineChart& chart) {
  std::vector<Tick> yTicks;
  Scale y{0, 1, chart.logY, kPlotBottom, kPlotTop};
  if (chart.logY) {
    const auto [lo, hi] = Decades(chart.series);
    yTicks = LogTicks(lo, hi);
    y.lo = lo;
    y.hi = hi;
  } else {
    // top starts at 0, so the y axis always includes 0.
    double top = 0;
    for (const Series& s : chart.series)
      for (const Point& p : s.points)
        if (!std::isnan(p.y)) top = std::max(top, p.y);
    yTicks = LinearTicks(top, false);
    // The highest tick becomes the top of the plot.
    y.hi = yTicks.back().value;
  }
  // An xMax at or below xMin becomes xMin + 1, so the x span is never zero.
  const double xMax = chart.xMax > chart.xMin ? chart.xMax : chart.xMin + 1;
  const Scale x{chart.xMin, xMax, false, kPlotLeft, kPlotRight};
  std::vector<Tick> xTicks;
  // Ticks are computed over the span from 0, then shifted by xMin and labelled without decimals.
  for (const Tick& t : LinearTicks(xMax - chart.xMin, true))
    xTicks.push_back({chart.xMin + t.value, TickLabel(chart.xMin + t.value, 1)});
  // LinearTicks rounds up past the span, so for 0 to 37 the tick at 40 is dropped here.
  xTicks.erase(std::remove_if(xTicks.begin(), xTicks.end(), [&](const Tick& t) { return t.value > xMax; }),
               xTicks.end());
  std::string out = Frame(chart.id, chart.title, x, xTicks, y, yTicks, chart.xLabel, chart.yLabel, chart.series);
  // Paths come after the frame, so lines paint over the grid.
  for (const Series& s : chart.series) out += SeriesPath(s, x, y);
  return out + "</svg>";
}

std::string Render(const BarChart& chart) {
  std::uint64_t most = 0;
  for (const Bar& b : chart.bars) most = std::max(most, b.count);
  // With no counts, the axis still runs from 0 to 1.
  const std::vector<Tick> yTicks = LinearTicks(static_cast<double>(most), true);
  const Scale x{chart.xMin, chart.xMax, true, kPlotLeft, kPlotRight};
  const Scale y{0, yTicks.back().value, false, kPlotBottom, kPlotTop};
  std::string out =
      Frame(chart.id, chart.title, x, LogTicks(chart.xMin, chart.xMax), y, yTicks, chart.xLabel, chart.yLabel, {});
  for (const Bar& b : chart.bars) {
    if (b.count == 0) continue;
    const double left = x.At(b.from);
    // Subtracting 1 leaves a gap between neighbouring bars, and each bar is at least 1 unit wide.
    const double width = std::max(1.0, x.At(b.to) - left - 1);
    const double height = kPlotBottom - y.At(static_cast<double>(b.count));
    // The tooltip's decimals follow each bound divided by 100. A bound of 250 prints "250" and a
    // bound of 0.5 prints "0.500".
    out += "<rect x=\"" + Coord(left) + "\" y=\"" + Coord(kPlotBottom - height) + "\" width=\"" + Coord(width) +
           "\" height=\"" + Coord(height) + "\" fill=\"" + Escape(chart.colour) + "\"><title>" +
           TickLabel(b.from, b.from / 100) + " – " + TickLabel(b.to, b.to / 100) + ": " + std::to_string(b.count) +
           "</title></rect>";
  }
  return out + "</svg>";
}

}  // namespace stats::svg
