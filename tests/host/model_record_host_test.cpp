// A model database pair with an option record of the wrong shape, built from the sample's source with one record
// changed: the host names the record and the file, the sheets open and the document prints.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host_fixture.h"
#include "tools/mdbbuild/mdb_writer.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

class ModelRecordHost : public hostfx::HostFixture {
 protected:
  // Points the runs at a copy <dir>/<name> of the built driver folder whose model pair is built from the sample's
  // source with `from` replaced by `to`; false with the failure reported when that cannot be done.
  bool UseChangedModel(const std::string& name, const std::string& from, const std::string& to)
  {
    driver_ = std::getenv("MIREL_DRIVER_DIR");
    if (!MirrorDriverFolder(name)) return false;
    std::string source = hostfx::ReadText(source_ + "/data/sample_model/MIRELSMP.json");
    const size_t at = source.find(from);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the sample's source has no " << from;
      return false;
    }
    source.replace(at, from.size(), to);
    const std::string pictures = source_ + "/data/sample_model/MIRELSMP.pictures";
    mdbpic::Load(hostfx::ReadText(pictures), pictures);
    const mdbw::Pair pair = mdbw::BuildFromText(source);
    for (const auto& [file, bytes] :
         {std::pair{pair.modelFile, &pair.model}, std::pair{pair.linkedFile, &pair.linked}}) {
      const std::string path = driver_ + "/" + file;
      std::filesystem::remove(path);  // a link to the build's copy: write a file of its own
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                  static_cast<std::streamsize>(bytes->size()));
    }
    return true;
  }
};

// The value of Portrait, the orientation's default option, and the orientation feature before which a new feature
// is put.
constexpr char kPortrait[] = R"("name": "縦", "linkedType": 0, "linkedId": 0, "word": 0, "constraints7": [], )"
                             R"("constraints8": [], "value": {"t": 2, "v": 1})";
constexpr char kPortraitByte[] = R"("name": "縦", "linkedType": 0, "linkedId": 0, "word": 0, )"
                                 R"("constraints7": [], "constraints8": [], "value": {"t": 8, "v": 1})";
constexpr char kOrientation[] = R"({"type": 4, "id": 7, "name": "印刷の向き",)";
constexpr WORD kOrientationId = 7;

// A byte for the 16-bit orientation (the model's default option) and a feature that offers numbers for the free
// text of setting 338: each record is named with the file, the sheets open with the orientation the model meant
// (portrait), and the document prints.
TEST_F(ModelRecordHost, AnOptionOfTheWrongShapeIsNamedAndTheModelStillServes)
{
  const std::string page = SampleFirstPage();
  if (page.empty()) GTEST_SKIP() << "no source tree";
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    const char* message;
  } const cases[] = {
      {"a byte for the 16-bit orientation", kPortrait, kPortraitByte,
       "record 1 of type 14 (option 1 of setting 7) holds a value of type 8 where the setting takes type 2"},
      {"a feature over a free text", kOrientation,
       std::string(R"({"type": 4, "id": 338, "name": "User id", "listShape": 1, "default": 1, "options": [1, 2]},
    )") + kOrientation,
       "record 1 of type 14 (option 1 of setting 338) holds a value of type 2 where the setting takes type 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(UseChangedModel("driver-" + std::to_string(&c - cases), c.from, c.to));
    const std::string named = std::string("mirelhost: the model file MIRELSMP.DDD in ") + driver_ +
                              " has an option of the wrong shape: " + c.message;

    const Outcome sheets = Sheets("sheets", "document", "ok\n");
    EXPECT_EQ(sheets.Exit(), 0) << sheets.err;
    EXPECT_NE(sheets.out.find("sheets: ok (result 1)"), std::string::npos) << sheets.out << sheets.err;
    EXPECT_NE(sheets.err.find(named), std::string::npos) << sheets.err;
    hostfx::DevmodeReader devmode(driver_, Devmode("sheets"));
    ASSERT_TRUE(devmode.Loaded());
    EXPECT_EQ(devmode.Value(kOrientationId), 1);

    const Outcome printed = Run("print", Args("print", {"--script", page, "--no-listing"}));
    EXPECT_EQ(printed.Exit(), 0) << printed.err;
    EXPECT_NE(printed.err.find(named), std::string::npos) << printed.err;
    EXPECT_NE(printed.err.find("written to"), std::string::npos) << printed.err;
    EXPECT_EQ(printed.err.find("could not be built"), std::string::npos) << printed.err;
    std::filesystem::remove_all(root_);
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
