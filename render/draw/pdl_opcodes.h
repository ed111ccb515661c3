// The vocabulary of the page-description stream: opcodes, operand types, typed-item codes and the fixed
// operand values that the encoders write. Values only; the byte writers and the choice of form live apart.
#pragma once

#include <cstddef>
#include <iterator>

#include "win/types.h"

// Two ASCII letters, first letter in the high byte. Upper case (or a digit) second letter: integer form;
// lower case: real form. DE is the one operator whose two forms share an opcode.
enum PdlOpcode : WORD {
  PDL_OP_AA = 0x4141, PDL_OP_Aa = 0x4161, PDL_OP_AB = 0x4142, PDL_OP_Ab = 0x4162, PDL_OP_AC = 0x4143,
  PDL_OP_AD = 0x4144, PDL_OP_Ad = 0x4164, PDL_OP_AE = 0x4145, PDL_OP_AF = 0x4146, PDL_OP_AG = 0x4147,
  PDL_OP_Ag = 0x4167, PDL_OP_AH = 0x4148, PDL_OP_Ah = 0x4168, PDL_OP_AI = 0x4149, PDL_OP_AJ = 0x414A,
  PDL_OP_AK = 0x414B, PDL_OP_AL = 0x414C, PDL_OP_AM = 0x414D, PDL_OP_AN = 0x414E, PDL_OP_An = 0x416E,
  PDL_OP_AO = 0x414F, PDL_OP_Ao = 0x416F, PDL_OP_AP = 0x4150, PDL_OP_AQ = 0x4151, PDL_OP_AR = 0x4152,
  PDL_OP_AV = 0x4156,
  PDL_OP_BA = 0x4241, PDL_OP_BB = 0x4242, PDL_OP_Bb = 0x4262, PDL_OP_BC = 0x4243, PDL_OP_BD = 0x4244,
  PDL_OP_BP = 0x4250, PDL_OP_Bp = 0x4270, PDL_OP_B0 = 0x4230, PDL_OP_BU = 0x4255, PDL_OP_Bu = 0x4275,
  PDL_OP_Cc = 0x4363, PDL_OP_CG = 0x4347, PDL_OP_Cg = 0x4367, PDL_OP_Cp = 0x4370, PDL_OP_Cq = 0x4371,
  PDL_OP_DA = 0x4441, PDL_OP_Db = 0x4462, PDL_OP_DC = 0x4443, PDL_OP_Dc = 0x4463, PDL_OP_DD = 0x4444,
  PDL_OP_Dd = 0x4464, PDL_OP_DE = 0x4445, PDL_OP_DH = 0x4448, PDL_OP_DL = 0x444C, PDL_OP_DI = 0x4449,
  PDL_OP_Di = 0x4469, PDL_OP_DM = 0x444D, PDL_OP_Dm = 0x446D,
  PDL_OP_EA = 0x4541, PDL_OP_EB = 0x4542, PDL_OP_Ec = 0x4563, PDL_OP_ED = 0x4544, PDL_OP_EE = 0x4545,
  PDL_OP_EF = 0x4546, PDL_OP_EH = 0x4548, PDL_OP_Eg = 0x4567, PDL_OP_EP = 0x4550,
  PDL_OP_FA = 0x4641, PDL_OP_FB = 0x4642, PDL_OP_FC = 0x4643, PDL_OP_FE = 0x4645, PDL_OP_FF = 0x4646,
  PDL_OP_FH = 0x4648, PDL_OP_FI = 0x4649,
};

// Every opcode once, sorted, so that a repeated or mistyped value fails the build.
inline constexpr PdlOpcode kPdlOpcodes[] = {
  PDL_OP_AA, PDL_OP_AB, PDL_OP_AC, PDL_OP_AD, PDL_OP_AE, PDL_OP_AF, PDL_OP_AG, PDL_OP_AH, PDL_OP_AI, PDL_OP_AJ,
  PDL_OP_AK, PDL_OP_AL, PDL_OP_AM, PDL_OP_AN, PDL_OP_AO, PDL_OP_AP, PDL_OP_AQ, PDL_OP_AR, PDL_OP_AV, PDL_OP_Aa,
  PDL_OP_Ab, PDL_OP_Ad, PDL_OP_Ag, PDL_OP_Ah, PDL_OP_An, PDL_OP_Ao,
  PDL_OP_B0, PDL_OP_BA, PDL_OP_BB, PDL_OP_BC, PDL_OP_BD, PDL_OP_BP, PDL_OP_BU, PDL_OP_Bb, PDL_OP_Bp, PDL_OP_Bu,
  PDL_OP_CG, PDL_OP_Cc, PDL_OP_Cg, PDL_OP_Cp, PDL_OP_Cq,
  PDL_OP_DA, PDL_OP_DC, PDL_OP_DD, PDL_OP_DE, PDL_OP_DH, PDL_OP_DI, PDL_OP_DL, PDL_OP_DM, PDL_OP_Db, PDL_OP_Dc,
  PDL_OP_Dd, PDL_OP_Di, PDL_OP_Dm,
  PDL_OP_EA, PDL_OP_EB, PDL_OP_ED, PDL_OP_EE, PDL_OP_EF, PDL_OP_EH, PDL_OP_EP, PDL_OP_Ec, PDL_OP_Eg,
  PDL_OP_FA, PDL_OP_FB, PDL_OP_FC, PDL_OP_FE, PDL_OP_FF, PDL_OP_FH, PDL_OP_FI,
};

constexpr bool pdl_OpcodesSortedAndUnique() {
  for (std::size_t i = 1; i < std::size(kPdlOpcodes); ++i) {
    if (kPdlOpcodes[i - 1] >= kPdlOpcodes[i]) return false;
  }
  return true;
}
static_assert(pdl_OpcodesSortedAndUnique());

// Operand types of the stream; every multi-byte value is big-endian.
enum PdlOperandType : BYTE {
  PDL_TYPE_U8 = 1,     // low 8 bits
  PDL_TYPE_U16 = 2,    // low 16 bits (i16 the same bytes)
  PDL_TYPE_U24 = 3,    // low 24 bits
  PDL_TYPE_U32 = 4,
  PDL_TYPE_F32 = 5,    // IEEE single, sign and exponent byte first
  PDL_TYPE_BYTES = 6,  // raw bytes, counted by the caller
  PDL_TYPE_NONE = 0,   // no such item
};

// Typed data items of glyph records: the item type code and how its value is written.
struct PdlItemRow {
  BYTE code;
  PdlOperandType type;
};
inline constexpr PdlItemRow kPdlItemTypes[] = {
  {0, PDL_TYPE_U24},  {1, PDL_TYPE_U24},  {2, PDL_TYPE_U8},   {3, PDL_TYPE_F32},  {4, PDL_TYPE_U16},
  {5, PDL_TYPE_U16},  {6, PDL_TYPE_U8},   {7, PDL_TYPE_U8},   {8, PDL_TYPE_BYTES}, {9, PDL_TYPE_U16},
  {10, PDL_TYPE_U16}, {11, PDL_TYPE_F32}, {12, PDL_TYPE_U8},  {13, PDL_TYPE_U16}, {14, PDL_TYPE_U32},
};
constexpr bool pdl_ItemCodesAreIndexes() {
  for (std::size_t i = 0; i < std::size(kPdlItemTypes); ++i) {
    if (kPdlItemTypes[i].code != i) return false;
  }
  return true;
}
static_assert(pdl_ItemCodesAreIndexes());  // lookup indexes the table by code

// Colour kinds of colour operands and images.
constexpr BYTE PDL_COLOUR_GREY = 3;            // one byte
constexpr BYTE PDL_COLOUR_RGB = 4;             // three bytes R, G, B
constexpr BYTE PDL_COLOUR_PALETTE_GREY = 10;
constexpr BYTE PDL_COLOUR_PALETTE_RGB = 11;
constexpr BYTE PDL_COLOUR_PALETTE_SENT = 15;   // palette sent before by AV
constexpr BYTE PDL_COLOUR_FIRST_PALETTE = 8;   // kinds 8-11 carry a palette in the image descriptor
constexpr BYTE PDL_COLOUR_LAST_PALETTE = 11;

// Fixed operand values.
constexpr BYTE PDL_DASH_SOLID = 1;
constexpr BYTE PDL_DASH_ARRAY = 6;
constexpr BYTE PDL_PATTERN_ONE_BIT = 1;        // AO/Ao format byte
constexpr BYTE PDL_COMPONENT_BITS = 8;         // AP, AV and image palettes
constexpr BYTE PDL_COLOUR_PATTERN_FORMAT = 1;  // AP
constexpr BYTE PDL_IMAGE_FORMAT = 1;           // image descriptor
constexpr BYTE PDL_MASK_PRESENT = 2;           // Cq mask flag
constexpr BYTE PDL_DATA_PRESENT = 2;           // Cq data flag
constexpr BYTE PDL_COMPRESSION_NONE = 1;
constexpr BYTE PDL_RUN_ONE_ADVANCE = 1;        // DC/Dc
constexpr BYTE PDL_RUN_ADVANCES = 2;           // DD/Dd
constexpr BYTE PDL_GLYPH_IMAGE_KIND = 1;       // DE
constexpr WORD PDL_GLYPH_IMAGE_COUNT = 1;      // DE
constexpr WORD PDL_OVERLAY_SELECT = 1;         // EH
constexpr BYTE PDL_PAPER_CUSTOM = 0x51;        // Ec paper code 'Q': width and height follow
constexpr DWORD PDL_MAX_COMMENT = 255;         // EP
