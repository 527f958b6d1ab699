// The form-file reader on arbitrary text, into a form that may own the component. What the
// writer makes of a text that reads must read too, and once read and written again it must stay
// the same file. The first rounds may change it, each by one step of the URL model: loading
// composes the URL from parts that were stored without it, and then splits that URL into parts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <uOrvane/uOrvane.h>
#include <vcl/vcl.h>

namespace {

class TFuzzForm : public TForm {
 public:
  using TForm::TForm;
  void Done(TObject*) {}
  void Failed(TObject*) {}
};

[[maybe_unused]] const bool Registered = [] {
  RegisterClass<TFuzzForm>("TFuzzForm");
  RegisterFormMethods<TFuzzForm>(
      TMethods<TFuzzForm>().Method("Done", &TFuzzForm::Done).Method("Failed", &TFuzzForm::Failed));
  return true;
}();

}  // namespace

namespace {

// Reads text into a new form and writes that form.
std::string ReadAndWrite(std::string_view text) {
  TFuzzForm form(nullptr);
  ReadComponentRes(text, &form);
  return WriteComponentRes(&form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string first;
  try {
    first = ReadAndWrite(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  constexpr int kSettlingRounds = 2;
  std::string settled = first;
  for (int round = 0; round < kSettlingRounds; ++round) settled = ReadAndWrite(settled);
  if (ReadAndWrite(settled) != settled) std::abort();
  return 0;
}
