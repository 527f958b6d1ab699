/*
 * Registers a form and a component whose setters keep a log, with their published properties, so
 * that form files can name them. The setters pass through Note, which records the property and the
 * component's state at that moment, so a test can read back both the order and the phase of
 * assignments. RegisterTestClasses has to run before ClassOf is asked for either class.
 */
#include "form_test_classes.h"

#include "vcl/exception.h"

TTestComponent::TTestComponent(TComponent* owner) : TComponent(owner) {}

void TTestComponent::SetTitle(const std::string& value) {
  // Thrown before Note and the assignment, so a refused title leaves no log entry and the old
  // FTitle.
  if (value == "refuse") throw Exception("Title refused");
  Note("Title");
  FTitle = value;
}

void TTestComponent::Loaded() {
  TComponent::Loaded();
  ++loadedCalls;
}

void TTestComponent::Note(const std::string& property) {
  std::string entry = property;
  // The flags are tested separately, so an entry can read "Count", "Count loading" or "Count
  // loading reading".
  if (ComponentState().Contains(csLoading)) entry += " loading";
  if (ComponentState().Contains(csReading)) entry += " reading";
  setterLog.push_back(entry);
}

std::string UrlWithoutPassword(const std::string& url) {
  const size_t at = url.find('@');
  const size_t scheme = url.find("://");
  if (at == std::string::npos || scheme == std::string::npos) return url;
  const size_t colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + url.substr(at);
}

void RegisterTestClasses() {
  using T = TTestComponent;
  // The defaults 10 and true repeat the initial FCount and FEnabled of the class, and the flag
  // names follow the order of TTestFlag.
  RegisterClass<T>("TTestComponent", TPublished<T>()
                                         .Integer("Count", &T::Count, &T::SetCount, 10)
                                         .Integer("Timeout", &T::Timeout, &T::SetTimeout)
                                         .Boolean("Enabled", &T::Enabled, &T::SetEnabled, true)
                                         .Boolean("Verbose", &T::Verbose, &T::SetVerbose)
                                         .String("Title", &T::Title, &T::SetTitle)
                                         .String("URL", &T::URL, &T::SetURL, &UrlWithoutPassword)
                                         .SecretString("Password", &T::Password, &T::SetPassword)
                                         .Set<TTestFlag>("Flags", &T::Flags, &T::SetFlags,
                                                         {"tfAlpha", "tfBeta", "tfGamma"})
                                         .Strings("Lines", &T::Lines, &T::SetLines)
                                         .Event("OnDone", &T::OnDone, &T::SetOnDone)
                                         .Event("OnFail", &T::OnFail, &T::SetOnFail));
  RegisterClass<TTestForm>(
      "TTestForm",
      TPublished<TTestForm>().String("Caption", &TTestForm::Caption,
                                     [](TTestForm& f, const std::string& s) { f.SetCaption(s); }));
  RegisterFormMethods<TTestForm>(TMethods<TTestForm>()
                                     .Method("ClientDone", &TTestForm::ClientDone)
                                     .Method("ClientFail", &TTestForm::ClientFail));
}
