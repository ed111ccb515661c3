// The fax data of a job on its own: the cover sheet's bytes recorded by a writer (the form reference, the form
// file, the cover texts), and send lists from outside taken or refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "joboutput/fax_send_list.h"
#include "render/draw/pdl_writer.h"
#include "render/pipeline/render_pdev.h"
#include "render/pipeline/rfax_cover.h"
#include "tests/render/sample_renderer.h"
#include "tests/ui/sample_driver.h"
#include "win/layer.h"
#include "win/text.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// The command layer as a recorder: every byte it is given, or a refusal after `limit` bytes.
struct Recorder {
  std::vector<BYTE> bytes;
  size_t limit = SIZE_MAX;
  PdlWriter writer{Take, this};

  static int Take(void* self, DWORD length, const BYTE* data)
  {
    auto* r = static_cast<Recorder*>(self);
    if (r->bytes.size() + length > r->limit) return -1;
    r->bytes.insert(r->bytes.end(), data, data + length);
    return static_cast<int>(length);
  }
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

DWORD U16(const std::vector<BYTE>& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

float F32(const std::vector<BYTE>& b, size_t at)
{
  const DWORD bits = (DWORD{b[at]} << 24) | (DWORD{b[at + 1]} << 16) | (DWORD{b[at + 2]} << 8) | b[at + 3];
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

CoverLayoutItem Item(WORD x, WORD y, WORD size, WORD kind, const std::u16string& text)
{
  CoverLayoutItem item{};
  item.x = x;
  item.y = y;
  item.fontSize = size;
  item.fontKind = kind;
  std::memcpy(item.text, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return item;
}

// Widths of a device font: every printable ASCII code 500 units, nothing else.
LONG AsciiWidths(void*, WORD, DWORD code) { return code >= 0x20 && code < 0x7F ? 500 : -1; }

CoverTextDevice Device()
{
  CoverTextDevice d{};
  d.fontIds[0] = 0x100;
  d.fontIds[1] = 0x200;
  d.resolutionX = 600;
  d.resolutionY = 600;
  d.width = AsciiWidths;
  return d;
}

// Opcodes in the order they were written, for the recorded cover text (operands skipped by their lengths).
std::string Operators(const std::vector<BYTE>& b)
{
  std::string ops;
  size_t at = 19;  // AR AK AL AM
  while (at + 2 <= b.size()) {
    const std::string op{static_cast<char>(b[at]), static_cast<char>(b[at + 1])};
    ops += (ops.empty() ? "" : " ") + op;
    if (op == "DA") {
      at += 4;
    } else if (op == "Db") {
      at += 26;
    } else {
      const DWORD count = U16(b, at + 11);
      const DWORD bytes = U16(b, at + 13 + 4 * count);
      at += 15 + 4 * count + bytes;
    }
  }
  return ops;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// The form reference names the form by the file name of its path: C:\Forms\Cover01.frm is "Cover01", and its
// Eg with the identity placement takes 36 bytes; a path without a name writes nothing.
TEST(FaxCoverBytes, FormReferenceNamesTheFormOfThePath)
{
  struct Case {
    const char* name;
    std::u16string path;
    int length;
    std::string form;
  };
  const Case cases[] = {
      {"form file path", u"C:\\Forms\\Cover01.frm", 36, "Cover01"},
      {"name without extension", u"Cover02", 36, "Cover02"},
      {"empty setting", u"", 0, ""},
      {"folder only", u"C:\\Forms\\", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    EXPECT_EQ(rfax_BuildFormReference(c.path.c_str(), &r.writer), c.length);
    ASSERT_EQ(r.bytes.size(), static_cast<size_t>(c.length));
    if (c.length == 0) continue;
    EXPECT_EQ(r.Text().substr(0, 2), "Eg");
    EXPECT_EQ(U16(r.bytes, 2), c.form.size());
    EXPECT_EQ(r.Text().substr(4, c.form.size()), c.form);
    const size_t m = 4 + c.form.size();
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(F32(r.bytes, m + 4 * i), identity[i]) << i;
    EXPECT_EQ(r.bytes.back(), 0);
  }
  Recorder refusing;
  refusing.limit = 10;
  EXPECT_EQ(rfax_BuildFormReference(u"C:\\Forms\\Cover01.frm", &refusing.writer), -1);
}

// Cover texts: the prologue, one DA and Db while font kind and size stay, Dd per item with one advance per
// character; the fragment has the computed size; a character the font cannot measure fails the whole text
// and nothing is written.
TEST(FaxCoverBytes, CoverTextSelectsTheFontOnceAndMeasuresEveryCharacter)
{
  const CoverLayoutItem same[] = {Item(350, 680, 110, 1, u"To:"), Item(680, 669, 110, 1, u"Ann Lee")};
  Recorder r;
  const CoverTextDevice device = Device();
  const LONG length = rfax_BuildCoverText(same, 2, &device, &r.writer);
  ASSERT_EQ(length, static_cast<LONG>(r.bytes.size()));
  EXPECT_EQ(r.bytes.size(), rfax_CoverTextSize(same, 2));
  EXPECT_EQ(r.bytes.size(), 19u + 4 + 26 + (15 + 5 * 3) + (15 + 5 * 7));
  EXPECT_EQ(r.Text().substr(0, 19), std::string("AR" "AK\x02" "AL\x01\x00\x00\x00\x0D" "AM\x02\x04\x00\x00\x00", 19));
  EXPECT_EQ(Operators(r.bytes), "DA Db Dd Dd");
  EXPECT_EQ(U16(r.bytes, 21), 0x102u);  // font id of kind 1, plus 2
  // Db: size x resolution / 720 across, negated down.
  EXPECT_FLOAT_EQ(F32(r.bytes, 25), 110.0f * 600 / 720);
  EXPECT_FLOAT_EQ(F32(r.bytes, 37), -110.0f * 600 / 720);
  // Dd of "To:" at 350 x 600 / 254 pixels with advances 500 x 110 / 1000 x 600 / 72 / 10.
  const size_t dd = 19 + 4 + 26;
  EXPECT_FLOAT_EQ(F32(r.bytes, dd + 2), 350.0f * 600 / 254);
  EXPECT_FLOAT_EQ(F32(r.bytes, dd + 6), 680.0f * 600 / 254);
  EXPECT_EQ(r.bytes[dd + 10], 2);
  EXPECT_EQ(U16(r.bytes, dd + 11), 3u);
  EXPECT_FLOAT_EQ(F32(r.bytes, dd + 13), 500.0f * 110 / 1000 * 600 / 72 / 10);
  EXPECT_EQ(U16(r.bytes, dd + 25), 3u);
  EXPECT_EQ(r.Text().substr(dd + 27, 3), "To:");

  const CoverLayoutItem changing[] = {Item(0, 0, 110, 1, u"a"), Item(0, 0, 90, 1, u"b"), Item(0, 0, 90, 2, u"c")};
  Recorder changed;
  ASSERT_GT(rfax_BuildCoverText(changing, 3, &device, &changed.writer), 0);
  EXPECT_EQ(Operators(changed.bytes), "DA Db Dd Db Dd DA Dd");

  const CoverLayoutItem missing[] = {Item(0, 0, 110, 1, u"ok"), Item(0, 0, 110, 1, u"tab\there")};
  Recorder none;
  EXPECT_EQ(rfax_BuildCoverText(missing, 2, &device, &none.writer), -1);
  EXPECT_TRUE(none.bytes.empty());
}

// In a double-byte code page a lead byte and its trail byte are one character with one advance; the run
// carries the text's bytes as they are.
TEST(FaxCoverBytes, DoubleByteCharactersTakeOneAdvance)
{
  const UINT was = GetACP();
  ASSERT_TRUE(plat_SetACP(932));
  const CoverLayoutItem item[] = {Item(0, 0, 100, 1, u"A\u65E5")};
  CoverTextDevice device = Device();
  device.width = [](void*, WORD, DWORD code) -> LONG { return code == 0x93FA ? 1000 : 500; };
  Recorder r;
  const LONG length = rfax_BuildCoverText(item, 1, &device, &r.writer);
  ASSERT_TRUE(plat_SetACP(was));
  ASSERT_EQ(length, static_cast<LONG>(r.bytes.size()));
  const size_t dd = 19 + 4 + 26;
  EXPECT_EQ(U16(r.bytes, dd + 11), 2u);  // two characters
  EXPECT_FLOAT_EQ(F32(r.bytes, dd + 17), 1000.0f * 100 / 1000 * 600 / 72 / 10);
  EXPECT_EQ(U16(r.bytes, dd + 21), 3u);  // three bytes
  EXPECT_EQ(r.Text().substr(dd + 23), "A\x93\xFA");
}

// The labels reach the device in its font's code page whatever the system's is: under code page 1252 a
// Shift-JIS device font gets the label's own double-byte codes, never "?", and a yen sign as the face's 0x5C,
// as the text path sends it.
TEST(FaxCoverBytes, LabelsTakeTheCodePageOfTheDeviceFont)
{
  const UINT was = GetACP();
  ASSERT_TRUE(plat_SetACP(1252));
  const CoverLayoutItem item[] = {Item(0, 0, 100, 1, u"\u5B9B\u5148\u00A5")};  // "addressee", yen
  CoverTextDevice device = Device();
  device.codePages[0] = 932;
  device.codePages[1] = 932;
  device.width = [](void*, WORD, DWORD code) -> LONG { return code == 0x88B6 || code == 0x90E6 ? 1000 : code == 0x5C ? 500 : -1; };
  Recorder r;
  const LONG length = rfax_BuildCoverText(item, 1, &device, &r.writer);
  const DWORD size = rfax_CoverTextSize(item, 1, &device);
  ASSERT_TRUE(plat_SetACP(was));
  ASSERT_EQ(length, static_cast<LONG>(r.bytes.size()));
  EXPECT_GE(size, r.bytes.size()) << "the fragment's room is counted in the same code page";
  const size_t dd = 19 + 4 + 26;
  EXPECT_EQ(U16(r.bytes, dd + 11), 3u);
  EXPECT_EQ(U16(r.bytes, dd + 25), 5u);
  EXPECT_EQ(r.Text().substr(dd + 27), "\x88\xB6\x90\xE6\x5C");
}

// The form file goes into the job unchanged however its size falls on the 16 KB pieces and 512-byte reads; a
// missing file, or a job that refuses the bytes, fails the copy.
TEST(FaxCoverBytes, FormFileIsCopiedWholeOrFails)
{
  const uitest::SampleDriver sample;  // the layer's root
  std::u16string temp;
  std::string host;
  rendertest::MakeTemporaryFolder(&temp, &host);
  for (size_t size : {size_t{0}, size_t{511}, size_t{512}, size_t{16384}, size_t{16384 * 2 + 700}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(host + "/cover.frm", std::ios::binary) << content;
    const std::u16string path = temp + u"cover.frm";
    Recorder r;
    EXPECT_EQ(rfax_CopyFormFile(path.c_str(), &r.writer), 0);
    EXPECT_EQ(r.Text(), content);
    if (size > 16384) {
      Recorder refusing;
      refusing.limit = 100;
      EXPECT_EQ(rfax_CopyFormFile(path.c_str(), &refusing.writer), -1);
    }
  }
  Recorder r;
  const std::u16string missing = temp + u"no-such-cover.frm";
  EXPECT_EQ(rfax_CopyFormFile(missing.c_str(), &r.writer), -1);
}

// Send lists from the user interface: taken only with the tag and when the count's entries lie inside the
// bytes; the recipient record carries the list's subject and comment; recipient n = count is refused.
TEST(FaxSendList, OnlyWholeListsAreTakenAndRecipientsStayInside)
{
  auto pdev = std::make_unique<RenderPdev>();
  const auto list = [](WORD count, DWORD entries) {
    std::vector<BYTE> bytes(fjob_SendListBytes(entries));
    FaxListHeader header{};
    std::memcpy(header.tag, kFaxListTag, sizeof header.tag);
    header.count = count;
    std::memcpy(header.title, u"Quarterly", sizeof u"Quarterly");
    std::memcpy(bytes.data(), &header, sizeof header);
    for (DWORD i = 0; i < entries; ++i) {
      FaxRecipient r{};
      r.number[0] = static_cast<WCHAR>(u'1' + i);
      std::memcpy(bytes.data() + FAX_HEADER_BYTES + i * FAX_RECIPIENT_BYTES, &r, sizeof r);
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    int result;
  };
  std::vector<BYTE> badTag = list(1, 1);
  badTag[0] = 'X';
  std::vector<BYTE> cut = list(1, 1);
  cut.resize(1000);
  const Case cases[] = {
      {"three recipients", list(3, 3), 0},
      {"no recipients", list(0, 0), 0},
      {"count beyond the bytes", list(3, 2), -1},
      {"count of the largest list", list(0xFFFF, 1), -1},
      {"header cut short", cut, -1},
      {"wrong tag", badTag, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rfax_LoadSendList(pdev.get(), static_cast<DWORD>(c.bytes.size()), c.bytes.data()), c.result);
    EXPECT_EQ(pdev->faxSendList != nullptr, c.result == 0);
    if (c.result == 0) {
      const DWORD count = rfax_RecipientCount(pdev.get());
      CoverRecipient recipient{};
      for (DWORD n = 0; n < count; ++n) {
        ASSERT_EQ(rfax_GetRecipient(pdev.get(), n, &recipient), 0);
        EXPECT_EQ(recipient.recipient.number[0], u'1' + n);
        EXPECT_EQ(std::u16string(recipient.subject), u"Quarterly");
      }
      EXPECT_EQ(rfax_GetRecipient(pdev.get(), count, &recipient), -1);
    }
    EXPECT_EQ(rfax_DropSendList(pdev.get()), 0);
    EXPECT_EQ(pdev->faxSendList, nullptr);
  }
  EXPECT_EQ(rfax_LoadSendList(pdev.get(), 0, nullptr), -1);
}
