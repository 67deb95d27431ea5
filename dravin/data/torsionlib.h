// Torsion-angle library: preferred torsions and histograms of torsion types
// observed in crystal structures, compiled in, with the code index that finds
// the entries of a torsion type by its seven-byte key.
#pragma once

#include <cstdint>

namespace Dravin::Implementation {

/// Entries of the library; the last kTaGenericCount are generic fall-backs.
inline constexpr int NTaHistograms = 1088;
inline constexpr int kTaGenericCount = 7;
/// Longest list of preferred angles and of histogram bins in one entry.
inline constexpr int kTaMaxPreferred = 18;
inline constexpr int kTaMaxBins = 18;
/// Neighbour slots of one atom of a torsion type.
inline constexpr int kTaMaxNeighbours = 6;
/// Bytes of a key that count (a NUL follows in CODELIST::key).
inline constexpr int kTaKeyBytes = 7;
/// Entry slots of one index record, and how many the library fills at most.
inline constexpr int kTaCodeSlots = 50;
inline constexpr int kTaMaxPerKey = 25;

// Group codes that stand for several SYBYL atom types in a torsion type.
inline constexpr int kTaGroupR = 100;     ///< "R": any atom but hydrogen
inline constexpr int kTaGroupCany = 101;  ///< "CANY": any carbon
inline constexpr int kTaGroupNany = 103;  ///< "NANY": any nitrogen
inline constexpr int kTaGroupSany = 104;  ///< "SANY": any sulfur
inline constexpr int kTaGroupAny = 105;   ///< "ANY": any atom
inline constexpr int kTaGroupAny3 = 106;  ///< "ANY3": any tetrahedral atom
inline constexpr int kTaGroupAny2 = 107;  ///< "ANY2": any trigonal atom
inline constexpr int kTaGroupX = 108;     ///< "X": any heteroatom
inline constexpr int kTaGroupHalo = 109;  ///< "HALO": any halogen

/// One atom of a torsion type: its SYBYL type code (one of the atom types
/// of prep/sybyl.h, or a group code) and, for the two centre atoms, its
/// environment: every substituent other than the end atom of the quadruple
/// and the other centre atom, hydrogens (explicit or implicit) included as H
/// (13), as (type code, bond code) pairs sorted ascending by type, then bond.
struct TaAtom {
  std::int16_t atom;                            ///< type code
  std::int16_t nNeighbor;                       ///< environment size, 0 for end atoms
  std::int16_t neighbor[kTaMaxNeighbours];      ///< environment type codes
  std::int16_t neighborBond[kTaMaxNeighbours];  ///< their bond codes
};

/// TATYPE: machine form of a torsion type a-i-j-b. Bond codes: 0 any, 1
/// single (amide bonds included), 2 double, 3 triple, 5 aromatic.
struct TATYPE {
  /// Bit 0: the environment of atoms[1] is part of the type; bit 1: that of
  /// atoms[2]. 0 for entries pooled over every environment of their key.
  std::int16_t centralAtoms;
  TaAtom atoms[4];           ///< end a, centre i, centre j, end b
  std::int16_t bondType[3];  ///< bonds a-i, i-j, j-b
};

/// TaTextPool: the texts of every library entry (readable types and codes),
/// NUL-terminated one after another (generated, data/torsionlib_table.cpp).
extern const char TaTextPool[];

/// A text of a library entry, held as its offset into TaTextPool. It reads
/// like the `const char*` it stands for; stored as an offset, the compiled-in
/// library needs no address fix-ups when the library is loaded, so its pages
/// stay shared and read-only. Eight bytes, the size of the pointer it replaces.
struct TaText {
  std::uint64_t offset;
  const char* c_str() const { return TaTextPool + offset; }
  operator const char*() const { return c_str(); }  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(TaText) == sizeof(const char*));

/// TAHIST: one library entry. Angles are whole degrees on 0..`symmetry`; a
/// torsion t and -t (and t + `period`) are alike. Energies are integers on
/// the scale of the generic entries (kJ/mol from crystal populations).
struct TAHIST {
  /// Readable type: end atom, bond, centre with environment, central bond,
  /// centre with environment, bond, end atom ("C3", "1", "C2(=O2)", ...).
  TaText id[7];
  /// Six-digit code (first digit the torsion class: 1 sp3-sp3, 2 sp3-sp2,
  /// 3 sp2-sp2, 4 aromatic-sp3, 5 aromatic-sp2, 6 aromatic-aromatic) or the
  /// name of a generic entry ("sp3-sp3", "E-sp2-sp2", ...).
  TaText code;
  std::int16_t nPreferTa;                  ///< preferred angles, 1..18
  std::int16_t preferTa[kTaMaxPreferred];  ///< preferred angles, degrees
  std::int16_t energyTa[kTaMaxPreferred];  ///< their energies
  std::int16_t period;                     ///< 360, 180 or 120 degrees
  std::int16_t symmetry;                   ///< period / 2
  std::int16_t nTaHistogram;               ///< symmetry / 10 bins
  std::int16_t TaHistogram[kTaMaxBins];    ///< counts per 10-degree bin from 0
  struct TATYPE TATYPE;                    ///< machine form of `id`
  const TAHIST* next;                      ///< unused in the compiled table
};

/// CODELIST: one record of the code index: a key and the library entries
/// listed under it (ascending). An entry is listed under its own key and,
/// when that differs, under the reversed key (the quadruple b-j-i-a).
struct CODELIST {
  unsigned char key[kTaKeyBytes + 1];  ///< seven type bytes and a NUL
  std::int16_t count;                  ///< entries listed, at most kTaMaxPerKey
  std::int16_t index[kTaCodeSlots];    ///< indices into TaHistograms
};

/// TaHistograms: the compiled-in library (generated, data/torsionlib_table.cpp).
extern const TAHIST TaHistograms[NTaHistograms];
/// TaCode: the code index sorted by key (byte-string order), and its length.
extern const CODELIST TaCode[];
extern const int NTaCode;

/// The seven-byte key of a torsion type: end type, bond 1-2, centre type,
/// central bond, centre type, bond 3-4, end type (the codes as bytes; every
/// code fits a byte). `key[7]` is set to NUL.
void taTypeKey(const struct TATYPE& type, unsigned char key[kTaKeyBytes + 1]);

/// The index record of `key` (seven bytes compared as a byte string) by
/// binary search, or null when no entry has that key.
const CODELIST* findTaCode(const unsigned char* key);

/// How well library entry `entry` fits the torsion type `query` of a
/// quadruple (both with the same key in either direction): 1000 when the
/// entry's centre environments equal the query's (in the direction in which
/// the keys agree), 1 for an entry pooled over all environments of its key,
/// 0 when the entry does not apply (different key or different environment).
int taTypeQuality(const struct TATYPE& entry, const struct TATYPE& query);

/// The best-fitting entry among those listed under the query's key (the
/// first on equal quality), or null when the key has no entry or none
/// applies. Quality above 999 ends the scan early.
const TAHIST* findTaEntry(const struct TATYPE& query);

/// The generic entry whose code is `code` ("sp3-sp3", "ar-sp3", ...),
/// searched from the end of the library backwards; null when absent.
const TAHIST* findGenericTa(const char* code);

/// The group code that replaces SYBYL type `code` when a position of a
/// torsion type is generalised. Centre positions (1 and 2) become "ANY2" or
/// "ANY3" by the type's geometry; end positions (0 and 3) become the element
/// group ("CANY", "NANY", "SANY", "HALO") or "R". Group codes stay as they are.
int taGenericGroup(int code, int position);

}  // namespace Dravin::Implementation
