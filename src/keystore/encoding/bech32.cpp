/*
 * Implements Bech32 and Bech32m checksums, the text format around them, bit regrouping, and segwit
 * addresses built on them. Encoding an address checks the version and program size, puts the
 * version as the first 5-bit group before the regrouped program, and encodes with the variant that
 * the version demands. SegwitDecode runs these steps in reverse. SegwitAddress decodes its own
 * output and compares it before returning it. The two variants differ only in the constant that
 * the checksum residue is XORed with.
 */
#include "keystore/encoding/bech32.h"

#include <algorithm>
#include <array>

namespace keystore::encoding {
namespace {

constexpr std::size_t kChecksumGroups = 6;
constexpr std::size_t kMaxLength = 90;
constexpr std::uint32_t kBech32Constant = 1;
constexpr std::uint32_t kBech32mConstant = 0x2bc830a3;
constexpr int kMaxWitnessVersion = 16;
constexpr std::size_t kMinProgram = 2;
constexpr std::size_t kMaxProgram = 40;

// The state stays within 30 bits: each step shifts in a 5-bit value, and the 5 bits shifted out
// pick the generator words that are XORed back in.
std::uint32_t Polymod(ByteView values) {
  constexpr std::array<std::uint32_t, 5> generator = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (std::uint8_t value : values) {
    const std::uint32_t top = chk >> 25;
    chk = (chk & 0x1ffffff) << 5 ^ value;
    for (int i = 0; i < 5; ++i) {
      if ((top >> i) & 1) chk ^= generator[i];
    }
  }
  return chk;
}

// The human-readable part expanded for the checksum, followed by the data.
Bytes ChecksumInput(std::string_view hrp, ByteView data) {
  Bytes values;
  // Example: "bc" expands to 3, 3, 0, 2, 3: the high bits of 'b' and 'c', a zero, then their low 5
  // bits.
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) >> 5);
  values.push_back(0);
  for (char c : hrp) values.push_back(static_cast<std::uint8_t>(c) & 31);
  values.insert(values.end(), data.begin(), data.end());
  return values;
}

std::uint32_t Constant(Bech32Variant variant) {
  return variant == Bech32Variant::Bech32 ? kBech32Constant : kBech32mConstant;
}

// Only version 0 uses Bech32; every other version uses Bech32m.
Bech32Variant VariantOfVersion(int version) { return version == 0 ? Bech32Variant::Bech32 : Bech32Variant::Bech32m; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

Failure ProgramRule(int version, std::size_t size) {
  if (version < 0 || version > kMaxWitnessVersion)
    return Failure("unsupported witness version " + std::to_string(version));
  // A version 0 program must be 20 or 32 bytes; other versions accept any size from 2 to 40.
  if (size < kMinProgram || size > kMaxProgram || (version == 0 && size != 20 && size != 32)) {
    return Failure("invalid segwit address: witness program of " + std::to_string(size) + " bytes");
  }
  return {};
}

}  // namespace

std::string Bech32Encode(std::string_view hrp, ByteView data, Bech32Variant variant) {
  std::string lowerHrp(hrp);
  std::ranges::transform(lowerHrp, lowerHrp.begin(), Lower);
  Bytes values = ChecksumInput(lowerHrp, data);
  // Six zero groups take the checksum's place, so XORing the residue with the variant's constant
  // yields the groups that make the full string's residue equal that constant.
  values.insert(values.end(), kChecksumGroups, 0);
  const std::uint32_t mod = Polymod(values) ^ Constant(variant);
  std::string text = lowerHrp + "1";
  for (std::uint8_t group : data) text += kBech32Charset[group & 31];
  // Checksum groups go out high first: i = 0 takes bits 25 to 29 of the residue.
  for (std::size_t i = 0; i < kChecksumGroups; ++i) text += kBech32Charset[(mod >> (5 * (5 - i))) & 31];
  return text;
}

std::optional<Bech32Text> Bech32Decode(std::string_view text) {
  const bool hasLower = std::ranges::any_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
  const bool hasUpper = std::ranges::any_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
  const bool printable = std::ranges::all_of(text, [](char c) { return c >= 33 && c <= 126; });
  // The last '1' is the separator, since the charset lacks '1' but the human-readable part may
  // contain one; at least six groups must follow it.
  const std::size_t separator = text.rfind('1');
  if (text.size() > kMaxLength || (hasLower && hasUpper) || !printable || separator == std::string_view::npos ||
      separator == 0 || separator + 1 + kChecksumGroups > text.size()) {
    return std::nullopt;
  }
  Bech32Text out;
  for (char c : text.substr(0, separator)) out.hrp += Lower(c);
  for (char c : text.substr(separator + 1)) {
    const std::size_t group = kBech32Charset.find(Lower(c));
    if (group == std::string_view::npos) return std::nullopt;
    out.data.push_back(static_cast<std::uint8_t>(group));
  }
  const std::uint32_t mod = Polymod(ChecksumInput(out.hrp, out.data));
  // With the checksum groups included, a valid string's residue equals its variant's constant.
  if (mod == kBech32Constant) {
    out.variant = Bech32Variant::Bech32;
  } else if (mod == kBech32mConstant) {
    out.variant = Bech32Variant::Bech32m;
  } else {
    return std::nullopt;
  }
  out.data.resize(out.data.size() - kChecksumGroups);
  return out;
}

std::optional<Bytes> ConvertBits(ByteView data, int fromBits, int toBits, bool pad) {
  std::uint32_t accumulator = 0;
  int bits = 0;
  const std::uint32_t mask = (1u << toBits) - 1;
  Bytes out;
  for (std::uint8_t value : data) {
    if (value >> fromBits) return std::nullopt;
    // Leftover bits stay below toBits, so for groups up to 8 bits wide, 24 bits hold everything
    // unread.
    accumulator = (accumulator << fromBits | value) & 0xffffff;
    bits += fromBits;
    while (bits >= toBits) {
      bits -= toBits;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & mask));
    }
  }
  if (pad) {
    if (bits > 0) out.push_back(static_cast<std::uint8_t>((accumulator << (toBits - bits)) & mask));
  } else if (bits >= fromBits || ((accumulator << (toBits - bits)) & mask) != 0) {
    return std::nullopt;
  }
  return out;
}

ValueWithFailure<std::string> SegwitAddress(std::string_view hrp, int version, ByteView program) {
  if (Failure rule = ProgramRule(version, program.size())) return {{}, rule};
  Bytes data{static_cast<std::uint8_t>(version)};
  // value() cannot fail here: every byte fits in 8 bits, and padding is on.
  const Bytes groups = ConvertBits(program, 8, 5, true).value();
  data.insert(data.end(), groups.begin(), groups.end());
  std::string address = Bech32Encode(hrp, data, VariantOfVersion(version));
  // Our own output, read back: a fault here must never give out an address.
  auto [decoded, err] = SegwitDecode(hrp, address);
  if (err) return {{}, Failure("invalid segwit address: " + err.Text())};
  if (decoded.version != version || !std::ranges::equal(decoded.program, program)) {
    return {{}, Failure("invalid segwit address")};
  }
  return {std::move(address), {}};
}

ValueWithFailure<WitnessProgram> SegwitDecode(std::string_view hrp, std::string_view address) {
  const auto text = Bech32Decode(address);
  if (!text || text->hrp != hrp || text->data.empty()) return {{}, Failure("invalid segwit address")};
  WitnessProgram out;
  // The emptiness check above makes this index valid; the first group is the version, from 0 to
  // 31, and ProgramRule rejects anything above 16.
  out.version = text->data[0];
  if (text->variant != VariantOfVersion(out.version)) return {{}, Failure("invalid segwit address")};
  auto program = ConvertBits(ByteView(text->data).subspan(1), 5, 8, false);
  if (!program) return {{}, Failure("invalid segwit address")};
  if (Failure rule = ProgramRule(out.version, program->size())) return {{}, rule};
  out.program = std::move(*program);
  return {std::move(out), {}};
}

}  // namespace keystore::encoding
