// Loading of the ring template library into its working table and the hash
// words that recognise torsion sequences differing only by ring symmetry.
#include "dravin/data/ringtemplates.h"

#include <algorithm>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "dravin/data/stdvalues.h"
#include "dravin/misc/misc.h"

namespace Dravin::Implementation {

namespace {

// Sign class of a torsion rounded to tens of degrees, indexed by tens + 18
// (-180 .. 180). Eclipsed bonds (within 10 degrees of 0) form one class and
// antiperiplanar bonds (150 degrees and more) another whatever their sign, so
// that the rounding of near-planar or near-trans torsions cannot split a
// pattern; the skew, gauche and anticlinal ranges keep their sign.
constexpr int kClassOfTens[37] = {4,  4,  4,  4,       // -180 .. -150
                                  -3, -3, -3, -3, -3,  // -140 .. -100
                                  -2, -2, -2, -2, -2,  // -90 .. -50
                                  -1, -1, -1,          // -40 .. -20
                                  0,  0,  0,           // -10 .. 10
                                  1,  1,  1,           // 20 .. 40
                                  2,  2,  2,  2,  2,   // 50 .. 90
                                  3,  3,  3,  3,  3,   // 100 .. 140
                                  4,  4,  4,  4};      // 150 .. 180

// Code words of the sign classes -3 .. 4; arbitrary odd 32-bit constants with
// well-spread bits so that XOR mixing of neighbours rarely collides.
constexpr std::uint32_t kClassCode[8] = {0x8F1BBCDBu, 0x6ED9EBA1u, 0x5A827999u, 0x3C6EF372u,
                                         0xA54FF53Au, 0x510E527Fu, 0x9B05688Cu, 0x1F83D9ABu};

constexpr std::uint32_t rotl(std::uint32_t x, int r) {
  return (x << r) | (x >> (32 - r));
}

// Re-encodes one position's code in mixing round `round` (a bijection of the
// 32-bit words, different per round).
std::uint32_t reencode(std::uint32_t code, int round) {
  std::uint32_t x = code * 0x9E3779B1u + static_cast<std::uint32_t>(round) * 0x7F4A7C15u;
  x ^= x >> 15;
  return rotl(x * 0x85EBCA6Bu, 13);
}

}  // namespace

int torsionSignClass(int torsion_deg) {
  int t = torsion_deg % 360;
  if (t > 180) t -= 360;
  if (t < -180) t += 360;
  // Round half away from zero, so that a torsion and its negative always fall
  // into mirror classes.
  const int tens = t >= 0 ? (t + 5) / 10 : -((-t + 5) / 10);
  return kClassOfTens[tens + 18];
}

std::uint32_t ringTorsionHash(const int* torsion, int n, bool mirror) {
  if (n < kMinTemplateRing || n > kMaxTemplateRing) return 0;
  // Codes in slots 1..n with the ring closed by copies: slot 0 holds the
  // last position's code and slot n + 1 the first's.
  std::uint32_t buffers[2][kMaxTemplateRing + 2];
  std::uint32_t* code = buffers[0];
  std::uint32_t* next = buffers[1];
  for (int i = 0; i < n; ++i) {
    const int cls = torsionSignClass(mirror ? -torsion[i] : torsion[i]);
    code[i + 1] = kClassCode[cls + 3];
  }
  // n rounds carry every position's class once around the whole ring. Each
  // round is symmetric in the two neighbours, so the multiset of codes after
  // it is the same for any starting atom and either direction.
  for (int round = 0; round < n; ++round) {
    code[0] = code[n];
    code[n + 1] = code[1];
    for (int i = 1; i <= n; ++i) next[i] = reencode(code[i], round) ^ code[i - 1] ^ code[i + 1];
    std::swap(code, next);
  }
  // Folding over the sorted codes keeps the result independent of where the
  // sequence starts.
  code += 1;
  std::sort(code, code + n);
  std::uint32_t hash = static_cast<std::uint32_t>(n * 6) ^ 0x2E96DEEBu;
  for (int i = 0; i < n; ++i) {
    hash = rotl((hash ^ code[i]) * 0x01000193u, 7);
  }
  return hash;
}

int loadRingTemplates() {
  int count = 0;
  while (kRingTemplateLibrary[count].name != nullptr) ++count;

  std::free(ringTemplates);
  ringTemplates = nullptr;
  ringTemplates =
      static_cast<RingTemplate*>(Calloc(static_cast<std::size_t>(count), sizeof(RingTemplate)));
  nRingTemplates = count;
  message("Ring templates, version 3.0 March, 2001 ");

  for (int k = 0; k < count; ++k) {
    const RingTemplateEntry& entry = kRingTemplateLibrary[k];
    RingTemplate& t = ringTemplates[k];
    t.size = entry.size;
    std::memcpy(t.torsion, entry.torsion, sizeof(t.torsion));
    t.energy = entry.energy;
    t.gamma = entry.gamma;
    std::strncpy(t.name, entry.name, kMaxTemplateName);
    t.name[kMaxTemplateName] = '\0';
    t.hashPlus = ringTorsionHash(t.torsion, t.size, false);
    t.hashMinus = ringTorsionHash(t.torsion, t.size, true);
    t.link = nullptr;
  }
  return count;
}

}  // namespace Dravin::Implementation
