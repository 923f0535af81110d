/*
 * Turns the decoder's quiet runs into cut positions and reads typed durations and thresholds.
 * SilencesOnTimeline comes first, because SilenceCuts and AdjustedCut take spans already shifted
 * and clipped; the ascending cuts of the former suit MergeShortTracks. The functions share no
 * state, and the two public parsers write their result only on success.
 */
#include "cuts/silences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double ThresholdMagnitude(double db) { return std::pow(10.0, db / 20.0); }

std::vector<SampleSpan> SilencesOnTimeline(const std::vector<SampleSpan>& quiet,
                                           int64_t origin, int64_t length,
                                           int64_t min_samples) {
  std::vector<SampleSpan> out;
  for (const SampleSpan& run : quiet) {
    // With origin 1105, a run [0, 90000) becomes [0, 88895).
    SampleSpan s{std::max<int64_t>(run.begin - origin, 0),
                 std::min(run.end - origin, length)};
    // Length is judged after clipping, so a run that was long enough before can still drop out
    // here.
    if (s.end > s.begin && s.end - s.begin >= std::max<int64_t>(min_samples, 1))
      out.push_back(s);
  }
  return out;
}

std::vector<int64_t> SilenceCuts(const std::vector<SampleSpan>& silences,
                                 int64_t length) {
  std::vector<int64_t> cuts;
  for (const SampleSpan& s : silences) {
    if (s.begin <= 0 || s.end >= length) continue;
    cuts.push_back(s.begin + (s.end - s.begin) / 2);
  }
  return cuts;
}

std::vector<int64_t> MergeShortTracks(const std::vector<int64_t>& cuts,
                                      int64_t length, int64_t min_samples) {
  std::vector<int64_t> kept;
  int64_t start = 0;
  for (int64_t cut : cuts) {
    // `start` moves only with a kept cut, so a short track joins the next one: with a minimum of
    // 100, cuts 50, 120, 130 leave just 120.
    if (cut - start >= min_samples) {
      kept.push_back(cut);
      start = cut;
    }
  }
  // One removal is enough: the cut before it lies at least min_samples earlier, so the joined last
  // track is long enough.
  if (!kept.empty() && length - kept.back() < min_samples) kept.pop_back();
  return kept;
}

int64_t AdjustedCut(const std::vector<SampleSpan>& silences, int64_t t,
                    int64_t reach) {
  int64_t best = -1;
  int64_t best_distance = 0;
  for (const SampleSpan& s : silences) {
    // `end` is exclusive: for [100, 200), t = 200 is 1 away and t = 90 is 10 away.
    const int64_t distance = t < s.begin  ? s.begin - t
                             : t >= s.end ? t - (s.end - 1)
                                          : 0;
    // The strict comparison lets the earlier silence win a tie.
    if (distance <= reach && (best < 0 || distance < best_distance)) {
      best = s.begin + (s.end - s.begin) / 2;
      best_distance = distance;
    }
  }
  return best;
}

namespace {

// Digits, optionally a point and more digits, as a count of millionths;
// false without a digit before the end.
bool ReadDecimal(const std::string& text, int64_t* millionths) {
  int64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked at each digit, so that a long number stops before it can overflow.
    if (whole > (int64_t{1} << 31)) return false;
  }
  if (i == 0) return false;
  int64_t fraction = 0, scale = 1000000;
  if (i < text.size() && text[i] == '.') {
    size_t digits = 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9';
         ++i, ++digits) {
      // Digits after the sixth are checked but dropped without rounding.
      if (scale > 1) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
    }
    if (digits == 0) return false;
  }
  if (i != text.size()) return false;
  *millionths = whole * 1000000 + fraction;
  return true;
}

bool ReadWhole(const std::string& text, int64_t* value) {
  // Nine digits at most keep hours in microseconds, about 3.6e18, within int64_t until the final
  // range check.
  if (text.empty() || text.size() > 9) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool ParseDuration(const std::string& text, int64_t* micros) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t colon; (colon = text.find(':', from)) != std::string::npos;
       from = colon + 1) {
    parts.push_back(text.substr(from, colon - from));
  }
  parts.push_back(text.substr(from));
  if (parts.size() > 3) return false;
  int64_t seconds = 0;
  if (!ReadDecimal(parts.back(), &seconds)) return false;
  if (parts.size() > 1 && (parts.back().size() < 2 || seconds >= 60000000))
    return false;
  int64_t total = seconds;
  int64_t unit = 60;
  // Runs from right to left. Only the leading part may reach 60: "90:00" is 5400 s, "1:90:00" is
  // refused.
  for (size_t i = parts.size() - 1; i-- > 0; unit *= 60) {
    int64_t v = 0;
    if (!ReadWhole(parts[i], &v) || (i > 0 && v >= 60)) return false;
    total += v * unit * 1000000;
  }
  if (total > (int64_t{1} << 31) * 1000000) return false;
  *micros = total;
  return true;
}

bool ParseThresholdDb(const std::string& text, double* db) {
  std::string number = text;
  if (number.size() > 2 && (number.compare(number.size() - 2, 2, "dB") == 0 ||
                            number.compare(number.size() - 2, 2, "db") == 0)) {
    number.resize(number.size() - 2);
  }
  // strtod alone would also take leading blanks, "inf" and "nan"; "-inf" passes here and fails
  // isfinite below.
  if (number.empty() ||
      (number[0] != '-' && (number[0] < '0' || number[0] > '9')))
    return false;
  char* end = nullptr;
  const double v = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size() || !std::isfinite(v) || v > 0 ||
      v < -200)
    return false;
  *db = v;
  return true;
}
