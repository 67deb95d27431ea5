// The compiled-in standard value tables: bond lengths, bond angles, Hückel
// atom and bond parameters, the bond-order to length relation, bond-valence
// constants, contact radii and standard valences.
#include "dravin/data/stdvalues.h"

namespace Dravin::Implementation {

// Keyed tables. Keys are exact: atom types are an element symbol with a
// geometry suffix (SP, SP2, SP3, DSP3, D2SP3, S-4, SP-5), bond symbols
// "-", "=", "#" and "." (delocalised). Values in single precision.
const KeyedSource kBondLengthSource[kBondLengthRows] = {
    {"H-BSP3", 1.21f},
    {"H-CSP3", 1.09f},
    {"H-CSP2", 1.08f},
    {"H-CSP", 1.05f},
    {"H-NSP3", 1.009f},
    {"H-NSP2", 0.97f},
    {"H-NSP", 0.97f},
    {"H-OSP3", 0.967f},
    {"H-OSP2", 0.967f},
    {"BSP3-CSP3", 1.597f},
    {"BSP3-CSP2", 1.556f},
    {"BSP3-NSP3", 1.611f},
    {"BSP3-OSP3", 1.367f},
    {"CSP3-CSP3", 1.53f},
    {"CSP3-CSP2", 1.507f},
    {"CSP3-CSP", 1.472f},
    {"CSP3-NSP3", 1.469f},
    {"CSP3-NSP2", 1.465f},
    {"CSP3-NSP", 1.43f},
    {"CSP3-OSP3", 1.429f},
    {"CSP3-OSP2", 1.452f},
    {"CSP3-Cl", 1.803f},
    {"CSP3-Br", 1.966f},
    {"CSP3-I", 2.162f},
    {"CSP3-F", 1.399f},
    {"CSP2-CSP2", 1.473f},
    {"CSP2.CSP2", 1.384f},
    {"CSP2=CSP2", 1.316f},
    {"CSP2-CSP", 1.432f},
    {"CSP2=CSP", 1.307f},
    {"CSP2-NSP3", 1.398f},
    {"CSP2-NSP2", 1.355f},
    {"CSP2.NSP2", 1.337f},
    {"CSP2=NSP2", 1.279f},
    {"CSP2-NSP", 1.355f},
    {"CSP2=NSP", 1.25f},
    {"CSP2-OSP3", 1.362f},
    {"CSP2-OSP2", 1.362f},
    {"CSP2.OSP2", 1.368f},
    {"CSP2=OSP2", 1.206f},
    {"CSP2-Cl", 1.736f},
    {"CSP2-Br", 1.891f},
    {"CSP2-I", 2.095f},
    {"CSP2-F", 1.351f},
    {"CSP-CSP", 1.377f},
    {"CSP=CSP", 1.307f},
    {"CSP#CSP", 1.174f},
    {"CSP-NSP3", 1.43f},
    {"CSP-NSP2", 1.355f},
    {"CSP=NSP2", 1.25f},
    {"CSP#NSP2", 1.164f},
    {"CSP-NSP", 1.355f},
    {"CSP=NSP", 1.25f},
    {"CSP#NSP", 1.136f},
    {"CSP-OSP3", 1.355f},
    {"CSP-OSP2", 1.355f},
    {"CSP=OSP2", 1.208f},
    {"CSP-Cl", 1.64f},
    {"CSP-Br", 1.9f},
    {"CSP-I", 2.1f},
    {"CSP-F", 1.2f},
    {"NSP3-NSP3", 1.454f},
    {"NSP3-NSP2", 1.366f},
    {"NSP3-OSP3", 1.463f},
    {"NSP3-OSP2", 1.304f},
    {"NSP2-NSP2", 1.401f},
    {"NSP2=NSP2", 1.24f},
    {"NSP2-NSP", 1.25f},
    {"NSP2=NSP", 1.124f},
    {"NSP2-OSP3", 1.416f},
    {"NSP2-OSP2", 1.218f},
    {"NSP2.OSP2", 1.218f},
    {"NSP2=OSP2", 1.218f},
    {"NSP-NSP", 1.25f},
    {"NSP=NSP", 1.1f},
    {"NSP-OSP3", 1.41f},
    {"NSP-OSP2", 1.25f},
    {"NSP=OSP2", 1.25f},
    {"H-PSP3", 1.42f},
    {"CSP3-PSP3", 1.823f},
    {"CSP2-PSP3", 1.814f},
    {"CSP-PSP3", 1.814f},
    {"NSP3-PSP3", 1.683f},
    {"NSP2-PSP3", 1.64f},
    {"NSP-PSP3", 1.64f},
    {"OSP3-OSP3", 1.469f},
    {"OSP3-PSP3", 1.61f},
    {"OSP2-PSP3", 1.61f},
    {"OSP2=PSP3", 1.48f},
    {"H-SSP3", 1.345f},
    {"CSP3-SSP3", 1.814f},
    {"CSP2-SSP3", 1.762f},
    {"CSP2-SSP2", 1.762f},
    {"CSP2.SSP2", 1.712f},
    {"CSP2=SSP2", 1.599f},
    {"CSP-SSP3", 1.779f},
    {"NSP3-SSP3", 1.765f},
    {"NSP2-SSP3", 1.656f},
    {"NSP2.SSP2", 1.56f},
    {"NSP2-SSP2", 1.689f},
    {"NSP-SSP3", 1.643f},
    {"OSP3-SSP3", 1.522f},
    {"OSP2-SSP3", 1.6f},
    {"OSP2=SSP3", 1.421f},
    {"SSP3-SSP3", 2.05f},
    {"H-SiSP3", 1.485f},
    {"CSP3-SiSP3", 1.863f},
    {"CSP2-SiSP3", 1.868f},
    {"OSP3-SiSP3", 1.631f},
    {"OSP2-SiSP3", 1.631f},
    {"CSP3-SeSP3", 1.96f},
    {"CuD2SP3-SeSP3", 2.455f},
    {"NSP3-NiD2SP3", 2.12f},
    {"OSP2-FeD2SP3", 1.99f},
    {"NSP2-RuD2SP3", 2.038f},
    {"NSP3-RuD2SP3", 2.12f},
    {"CSP-RuD2SP3", 1.83f},
    {"Cl-RuD2SP3", 2.422f},
    {"OSP2-RhD2SP3", 2.035f},
    {"OSP3-RhD2SP3", 2.035f},
    {"RhD2SP3-RhD2SP3", 2.406f},
    {"SSP3-RhD2SP3", 2.451f},
};
const KeyedSource kBondAngleSource[kBondAngleRows] = {
    {"BSP3", 104.5f},
    {"CSP3", 109.47f},
    {"CSP2", 120.0f},
    {"CSP", 180.0f},
    {"NSP3", 111.0f},
    {"NSP2", 120.0f},
    {"NSP", 180.0f},
    {"OSP3", 114.0f},
    {"OSP2", 117.0f},
    {"SSP3", 104.0f},
    {"SSP2", 100.0f},
    {"PSP3", 107.0f},
    {"SiSP3", 110.0f},
    {"SeSP3", 95.0f},
    {"CSP3-SSP3=OSP2", 109.47f},
    {"OSP2=SSP3=OSP2", 120.0f},
    {"CSP3-OSP3-CSP3", 114.0f},
    {"CSP2-OSP3-CSP3", 117.0f},
    {"CSP2-OSP3-CSP2", 118.0f},
    {"CSP3-OSP3-PSP3", 123.0f},
    {"PSP3-OSP3-PSP3", 134.0f},
};
const KeyedSource kHmoAtomSource[kHmoAtomRows] = {
    {"B0", -0.45f}, {"C0", 0.0f},       {"C*", 0.0f},       {"C**", 0.0f},  {"N*", 0.5f},
    {"N**", 1.5f},  {"N*+", 2.0f},      {"N(NITRO)", 2.0f}, {"O*", 1.0f},   {"O**", 2.0f},
    {"O**-", 2.0f}, {"O(NITRO)", 1.0f}, {"O**+", 2.5f},     {"F**", 3.0f},  {"Cl**", 2.0f},
    {"Br**", 1.5f}, {"I**", 1.0f},      {"P*", 0.19f},      {"P**", 0.75f}, {"S*", 0.5f},
    {"S**", 1.0f},  {"Si*", 0.0f},
};
const KeyedSource kHmoBondSource[kHmoBondRows] = {
    {"B0-C*", 0.73f},       {"B0-F**", 0.26f},      {"B0-Cl**", 0.41f},
    {"B0-Br**", 0.5f},      {"B0-I**", 0.5f},       {"B0-N*", 0.66f},
    {"B0-N**", 0.53f},      {"B0-O*", 0.6f},        {"B0-O**", 0.35f},
    {"B0-Si*", 0.57f},      {"B0-P*", 0.53f},       {"B0-P**", 0.54f},
    {"B0-S*", 0.51f},       {"B0-S**", 0.44f},      {"C0-C*", 1.0f},
    {"C0-N**", 0.8f},       {"C*-C*", 1.0f},        {"C*-C**", 1.0f},
    {"C*-N*", 1.0f},        {"C*-N**", 0.8f},       {"C*-N(NITRO)", 0.0f},
    {"C*-O*", 1.0f},        {"C*-O**", 0.8f},       {"C*-F**", 0.7f},
    {"C*-Cl**", 0.4f},      {"C*-Br**", 0.3f},      {"C*-I**", 0.2f},
    {"C*-P*", 0.8f},        {"C*-P**", 0.8f},       {"C*-S*", 0.8f},
    {"C*-S**", 0.7f},       {"C*-Si*", 0.75f},      {"C**-N*", 1.0f},
    {"N*-N*", 1.09f},       {"N*-N**", 0.99f},      {"N*-O*", 0.7f},
    {"N*-O**", 0.7f},       {"N*-S*", 0.8f},        {"N*-S**", 0.8f},
    {"N*-F**", 0.65f},      {"N*-Cl**", 0.77f},     {"N*-Br**", 0.5f},
    {"N*-I**", 0.5f},       {"N*-P*", 0.78f},       {"N*-P**", 0.81f},
    {"N*-Si*", 0.72f},      {"N*-N(NITRO)", 1.09f}, {"N(NITRO)-O(NITRO)", 0.7f},
    {"N(NITRO)-N**", 0.0f}, {"N(NITRO)-O**", 0.8f}, {"N**-N**", 0.0f},
    {"N**-O*", 1.13f},      {"N**-O**", 0.89f},     {"N**-S*", 0.68f},
    {"N**-S**", 0.73f},     {"N**-P*", 0.55f},      {"N**-P**", 0.64f},
    {"N**-F**", 0.77f},     {"N**-Cl**", 0.8f},     {"N**-Br**", 0.5f},
    {"N**-I**", 0.5f},      {"N**-Si*", 0.43f},     {"O*-O*", 1.26f},
    {"O*-O**", 1.02f},      {"O*-F**", 0.92f},      {"O*-Cl**", 0.88f},
    {"O*-Si*", 0.65f},      {"O*-P*", 0.75f},       {"O*-P**", 0.82f},
    {"O*-S*", 0.84f},       {"O*-S**", 0.85f},      {"O**-O**", 0.95f},
    {"O**-F**", 0.94f},     {"O**-Si*", 0.24f},     {"O**-P*", 0.31f},
    {"O**-P**", 0.39f},     {"O**-S*", 0.43f},      {"O**-S**", 0.54f},
    {"O**-Cl**", 0.7f},     {"F**-Si*", 0.17f},     {"F**-P*", 0.21f},
    {"F**-P**", 0.22f},     {"F**-S*", 0.28f},      {"F**-S**", 0.32f},
    {"Si*-Si*", 0.64f},     {"Si*-P*", 0.62f},      {"Si*-P**", 0.52f},
    {"Si*-S*", 0.61f},      {"Si*-S**", 0.4f},      {"Si*-Cl**", 0.34f},
    {"P*-P*", 0.63f},       {"P*-P**", 0.58f},      {"P*-S*", 0.65f},
    {"P*-S**", 0.48f},      {"P*-Cl**", 0.35f},     {"P**-P**", 0.63f},
    {"P**-S*", 0.65f},      {"P**-S**", 0.6f},      {"P**-Cl**", 0.55f},
    {"S*-S*", 0.68f},       {"S*-S**", 0.58f},      {"S*-Cl**", 0.52f},
    {"S**-S**", 0.63f},     {"S**-Cl**", 0.59f},
};
// Bond-order to length relation: order bounds, the three slopes, single and
// double bond length.
const HmoBondLengthSource kHmoBondLengthSource[kHmoBondLengthRows] = {
    {"C-C", 0.502f, 0.697f, 2.21f, 0.98f, 0.79f, 1.53f, 1.31f},
    {"C-O", 0.49f, 0.797f, 2.64f, 0.12f, 0.03f, 1.378f, 1.207f},
    {"C-N", 0.477f, 0.903f, 0.58f, 0.52f, 0.07f, 1.48f, 1.279f},
};
// Bond-valence constants (c, r in Angstrom). Tc repeats Mo, Pm repeats Nd,
// Os, Pt and Au repeat Ir; the pseudo atoms Lp..* carry carbon's values except
// X (chlorine's) and D, T (hydrogen's).
const ElementConstantSource kElementConstantSource[kElementConstantRows] = {
    {0, 2.0f, 0.78f},     // Du
    {1, 0.89f, 0.38f},    // H
    {3, 0.97f, 1.0f},     // Li
    {4, 1.47f, 0.81f},    // Be
    {5, 1.6f, 0.79f},     // B
    {6, 2.0f, 0.78f},     // C
    {7, 2.61f, 0.72f},    // N
    {8, 3.15f, 0.63f},    // O
    {9, 3.98f, 0.58f},    // F
    {11, 1.01f, 1.36f},   // Na
    {12, 1.23f, 1.21f},   // Mg
    {13, 1.47f, 1.13f},   // Al
    {14, 1.58f, 1.12f},   // Si
    {15, 1.96f, 1.09f},   // P
    {16, 2.35f, 1.03f},   // S
    {17, 2.74f, 0.99f},   // Cl
    {19, 0.91f, 1.73f},   // K
    {20, 1.04f, 1.5f},    // Ca
    {21, 1.2f, 1.34f},    // Sc
    {22, 1.32f, 1.27f},   // Ti
    {23, 1.45f, 1.21f},   // V
    {24, 1.56f, 1.16f},   // Cr
    {25, 1.6f, 1.17f},    // Mn
    {26, 1.64f, 1.16f},   // Fe
    {27, 1.7f, 1.09f},    // Co
    {28, 1.75f, 1.04f},   // Ni
    {29, 1.75f, 0.87f},   // Cu
    {30, 1.66f, 1.07f},   // Zn
    {31, 1.82f, 1.14f},   // Ga
    {32, 1.51f, 1.21f},   // Ge
    {33, 2.23f, 1.21f},   // As
    {34, 2.51f, 1.18f},   // Se
    {35, 2.58f, 1.13f},   // Br
    {37, 0.89f, 1.84f},   // Rb
    {38, 0.99f, 1.66f},   // Sr
    {39, 1.11f, 1.52f},   // Y
    {40, 1.22f, 1.43f},   // Zr
    {41, 1.23f, 1.4f},    // Nb
    {42, 1.3f, 1.37f},    // Mo
    {43, 1.3f, 1.37f},    // Tc
    {44, 1.42f, 1.21f},   // Ru
    {45, 1.54f, 1.18f},   // Rh
    {46, 1.35f, 1.11f},   // Pd
    {47, 1.42f, 1.12f},   // Ag
    {48, 1.46f, 1.28f},   // Cd
    {49, 1.49f, 1.34f},   // In
    {50, 1.72f, 1.37f},   // Sn
    {51, 1.72f, 1.41f},   // Sb
    {52, 2.72f, 1.4f},    // Te
    {53, 2.38f, 1.33f},   // I
    {55, 0.86f, 2.05f},   // Cs
    {56, 0.97f, 1.88f},   // Ba
    {57, 1.08f, 1.71f},   // La
    {58, 1.08f, 1.68f},   // Ce
    {59, 1.07f, 1.66f},   // Pr
    {60, 1.07f, 1.64f},   // Nd
    {61, 1.07f, 1.64f},   // Pm
    {62, 1.07f, 1.61f},   // Sm
    {63, 1.01f, 1.62f},   // Eu
    {64, 1.11f, 1.58f},   // Gd
    {65, 1.1f, 1.56f},    // Tb
    {66, 1.1f, 1.54f},    // Dy
    {67, 1.1f, 1.53f},    // Ho
    {68, 1.11f, 1.51f},   // Er
    {69, 1.11f, 1.5f},    // Tm
    {70, 1.06f, 1.49f},   // Yb
    {71, 1.14f, 1.47f},   // Lu
    {72, 1.23f, 1.42f},   // Hf
    {73, 1.33f, 1.39f},   // Ta
    {74, 1.4f, 1.38f},    // W
    {75, 1.46f, 1.37f},   // Re
    {76, 1.55f, 1.37f},   // Os
    {77, 1.55f, 1.37f},   // Ir
    {78, 1.55f, 1.37f},   // Pt
    {79, 1.55f, 1.37f},   // Au
    {80, 1.44f, 1.32f},   // Hg
    {81, 1.44f, 1.62f},   // Tl
    {82, 1.55f, 1.53f},   // Pb
    {83, 1.67f, 1.54f},   // Bi
    {84, 2.72f, 1.54f},   // Po
    {90, 1.11f, 1.7f},    // Th
    {92, 1.22f, 1.59f},   // U
    {105, 2.0f, 0.78f},   // Lp
    {106, 2.0f, 0.78f},   // R
    {107, 2.74f, 0.99f},  // X
    {108, 2.0f, 0.78f},   // Ph
    {109, 2.0f, 0.78f},   // Me
    {110, 0.89f, 0.38f},  // D
    {111, 0.89f, 0.38f},  // T
    {112, 2.0f, 0.78f},   // *
};

// Contact radii (Angstrom): 2.0 for the elements without their own value,
// 1.7 for pseudo atoms other than X.
// clang-format off
const float kContactRadii[kElementTableSize] = {
    // 0-9 Du H He Li Be B C N O F
    1.7f, 1.2f, 0.9f, 1.2f, 0.9f, 1.6f, 1.7f, 1.5f, 1.5f, 1.4f,
    // 10-19 Ne Na Mg Al Si P S Cl Ar K
    1.0f, 1.5f, 1.4f, 1.2f, 1.5f, 1.9f, 1.85f, 1.8f, 2.0f, 2.0f,
    // 20-29 Ca Sc Ti V Cr Mn Fe Co Ni Cu
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 30-39 Zn Ga Ge As Se Br Kr Rb Sr Y
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.95f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 40-49 Zr Nb Mo Tc Ru Rh Pd Ag Cd In
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 50-59 Sn Sb Te I Xe Cs Ba La Ce Pr
    2.0f, 2.0f, 2.0f, 2.15f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 60-69 Nd Pm Sm Eu Gd Tb Dy Ho Er Tm
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 70-79 Yb Lu Hf Ta W Re Os Ir Pt Au
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 80-89 Hg Tl Pb Bi Po At Rn Fr Ra Ac
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 90-99 Th Pa U Np Pu Am Cm Bk Cf Es
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f,
    // 100-109 Fm Md No Lr Ku Lp R X Ph Me
    2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 1.7f, 1.7f, 1.8f, 1.7f, 1.7f,
    // 110-119 D T * . ** R# L Q A Xx
    1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f,
    // 120-129 R R R R R R R R R R
    1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f, 1.7f,
};

const int kStandardValences[kElementTableSize] = {
    // 0-9 Du H He Li Be B C N O F
    0, 1, 0, 1, 2, 3, 4, 3, 2, 1,
    // 10-19 Ne Na Mg Al Si P S Cl Ar K
    0, 1, 2, 3, 4, 3, 2, 1, 0, 1,
    // 20-29 Ca Sc Ti V Cr Mn Fe Co Ni Cu
    2, 3, 4, 3, 2, 1, 0, 0, 0, 1,
    // 30-39 Zn Ga Ge As Se Br Kr Rb Sr Y
    2, 3, 4, 3, 2, 1, 0, 1, 2, 3,
    // 40-49 Zr Nb Mo Tc Ru Rh Pd Ag Cd In
    4, 3, 2, 1, 0, 0, 0, 1, 2, 3,
    // 50-59 Sn Sb Te I Xe Cs Ba La Ce Pr
    4, 3, 2, 1, 0, 1, 2, 3, 3, 3,
    // 60-69 Nd Pm Sm Eu Gd Tb Dy Ho Er Tm
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // 70-79 Yb Lu Hf Ta W Re Os Ir Pt Au
    3, 3, 4, 3, 2, 1, 0, 0, 0, 1,
    // 80-89 Hg Tl Pb Bi Po At Rn Fr Ra Ac
    2, 3, 4, 3, 2, 1, 0, 1, 1, 3,
    // 90-99 Th Pa U Np Pu Am Cm Bk Cf Es
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // 100-109 Fm Md No Lr Ku Lp R X Ph Me
    3, 3, 3, 3, 3, 0, 0, 0, 0, 0,
    // 110-119 D T * . ** R# L Q A Xx
    1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
    // 120-129 R R R R R R R R R R
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

}  // namespace Dravin::Implementation
