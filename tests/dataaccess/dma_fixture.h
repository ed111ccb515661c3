// Fixtures of the data-access tests: the library loaded by name with its exports, and a context over records
// filled through the settings dictionary.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataaccess/dma_context.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/module.h"
#include "win/text.h"

namespace dma_test {

#if defined(DMA_TEST_BUILD32)
inline constexpr const char16_t* kLibraryName = u"mireldm32.dll";
#else
inline constexpr const char16_t* kLibraryName = u"mireldm.dll";
#endif

// The exports as outside programs bind them.
struct Exports {
  HMODULE module = nullptr;
  std::string missing;      // DMA_ exports that did not resolve
  std::string missingPair;  // the same for the renderer's pair
  decltype(&DMA_QueryStructSize) QueryStructSize = nullptr;
  decltype(&DMA_GetValue) GetValue = nullptr;
  decltype(&DMA_SetValue) SetValue = nullptr;
  decltype(&DMA_GetStringData_StrLength) GetStringDataStrLength = nullptr;
  decltype(&DMA_SetStringData_StrLength) SetStringDataStrLength = nullptr;
  decltype(&DMA_GetStringData) GetStringData = nullptr;
  decltype(&DMA_SetStringData) SetStringData = nullptr;
  decltype(&DMA_GetLogFontData) GetLogFontData = nullptr;
  decltype(&DMA_SetLogFontData) SetLogFontData = nullptr;
  decltype(&DMA_EnumDMAID_ByTargetInfo) EnumIds = nullptr;
  decltype(&dma_GetValue) DictionaryGet = nullptr;
  decltype(&dma_SetValue) DictionarySet = nullptr;
};

template <typename F>
void Bind(HMODULE module, const char* name, F* out, std::string* missing)
{
  // Through a generic function pointer type, as callers of GetProcAddress do.
  *out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  if (*out == nullptr) *missing += std::string(" ") + name;
}

inline Exports LoadExports()
{
  Exports e;
  e.module = LoadLibraryW(kLibraryName);
  if (e.module == nullptr) {
    e.missing = " the library itself";
    return e;
  }
  Bind(e.module, "DMA_QueryStructSize", &e.QueryStructSize, &e.missing);
  Bind(e.module, "DMA_GetValue", &e.GetValue, &e.missing);
  Bind(e.module, "DMA_SetValue", &e.SetValue, &e.missing);
  Bind(e.module, "DMA_GetStringData_StrLength", &e.GetStringDataStrLength, &e.missing);
  Bind(e.module, "DMA_SetStringData_StrLength", &e.SetStringDataStrLength, &e.missing);
  Bind(e.module, "DMA_GetStringData", &e.GetStringData, &e.missing);
  Bind(e.module, "DMA_SetStringData", &e.SetStringData, &e.missing);
  Bind(e.module, "DMA_GetLogFontData", &e.GetLogFontData, &e.missing);
  Bind(e.module, "DMA_SetLogFontData", &e.SetLogFontData, &e.missing);
  Bind(e.module, "DMA_EnumDMAID_ByTargetInfo", &e.EnumIds, &e.missing);
  Bind(e.module, "dma_GetValue", &e.DictionaryGet, &e.missingPair);
  Bind(e.module, "dma_SetValue", &e.DictionarySet, &e.missingPair);
  return e;
}

// A SettingsRecord, a PrinterData record and a fax list, with a context pointing at them, and set and get by
// setting id through the settings dictionary: the reference the exports must agree with.
class DmaRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    settings_.assign(kSettingsRecordSize, 0);
    printerData_.assign(kPrinterDataSize, 0);
    faxList_.assign(kDmaFaxListHeaderSize, 0);
    std::memset(&context_, 0, sizeof context_);
    context_.settings = settings_.data();
    context_.printerData = printerData_.data();
    context_.faxList = faxList_.data();
  }

  void SetNumber(WORD id, WORD type, LONG value)
  {
    BYTE slot[8] = {};
    std::memcpy(slot, &value, sizeof value);
    const LONG size = (type == DDM_SHORT || type == DDM_USHORT) ? 2 : type == DDM_BYTE ? 1 : 4;
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), printerData_.data(), type, size, slot), DDM_OK) << id;
  }
  void SetWide(WORD id, const std::u16string& text)
  {
    const WCHAR* p = text.c_str();
    ASSERT_EQ(ddm_SetSettingById(id, settings_.data(), printerData_.data(), DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), &p),
              DDM_OK)
        << id;
  }
  DWORD GetNumber(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[8] = {};
    EXPECT_EQ(ddm_GetSettingById(id, settings_.data(), printerData_.data(), &type, &size, slot), DDM_OK) << id;
    return ddm_TypedValueAsUInt(type, slot);
  }
  // The field of a setting in the records, with its capacity.
  BYTE* Field(WORD id, LONG* maxBytes = nullptr)
  {
    WORD type = 0, exchange = 0, area = 0;
    LONG width = 0, max = 0;
    BYTE* field = nullptr;
    ULONGLONG offset = 0;
    EXPECT_EQ(ddm_LookupSetting(id, &type, &exchange, &width, &max, settings_.data(), printerData_.data(),
                                &field, &offset, &area),
              DDM_OK)
        << id;
    if (maxBytes) *maxBytes = max;
    return field;
  }
  // The text of a wide field of maxBytes bytes, up to its terminator.
  static std::u16string WideAt(const BYTE* field, size_t maxBytes)
  {
    std::u16string s(maxBytes / 2, u'\0');
    std::memcpy(s.data(), field, s.size() * 2);
    s.resize(s.find(u'\0') == std::u16string::npos ? s.size() : s.find(u'\0'));
    return s;
  }
  // The text of a wide setting.
  std::u16string Wide(WORD id)
  {
    LONG max = 0;
    const BYTE* field = Field(id, &max);
    return field != nullptr ? WideAt(field, static_cast<size_t>(max)) : u"";
  }

  std::vector<BYTE> settings_;
  std::vector<BYTE> printerData_;
  std::vector<BYTE> faxList_;
  DmaContext context_;
};

// The records with the library loaded by name and its exports bound, as outside programs bind them.
class DmaTest : public DmaRecordsTest {
 protected:
  static void SetUpTestSuite() { exports_ = new Exports(LoadExports()); }
  static void TearDownTestSuite()
  {
    if (exports_->module != nullptr) FreeLibrary(exports_->module);
    delete exports_;
    exports_ = nullptr;
  }

  void SetUp() override
  {
    DmaRecordsTest::SetUp();
    // Every test needs the whole set; what is missing fails each test by name.
    ASSERT_TRUE(exports_->missing.empty()) << "not loaded by name:" << exports_->missing;
  }

  const Exports& X() const { return *exports_; }

  static inline Exports* exports_ = nullptr;
};

}  // namespace dma_test
