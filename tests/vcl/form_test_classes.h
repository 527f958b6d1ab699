// A component with a property of every kind, and a form to own it, registered for form files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vcl/classes_registry.h"
#include "vcl/component.h"
#include "vcl/strings.h"

enum TTestFlag { tfAlpha, tfBeta, tfGamma };
using TTestFlags = TSet<TTestFlag>;

class TTestComponent : public TComponent {
 public:
  explicit TTestComponent(TComponent* owner);
  ~TTestComponent() override { Destroying(); }

  int32_t Count() const { return FCount; }
  void SetCount(int32_t value) {
    Note("Count");
    FCount = value;
  }
  int32_t Timeout() const { return FTimeout; }
  void SetTimeout(int32_t value) {
    Note("Timeout");
    FTimeout = value;
  }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) {
    Note("Enabled");
    FEnabled = value;
  }
  bool Verbose() const { return FVerbose; }
  void SetVerbose(bool value) {
    Note("Verbose");
    FVerbose = value;
  }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);
  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& value) {
    Note("URL");
    FURL = value;
  }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& value) {
    Note("Password");
    FPassword = value;
  }
  TTestFlags Flags() const { return FFlags; }
  void SetFlags(TTestFlags value) {
    Note("Flags");
    FFlags = value;
  }
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(TStrings* value) {
    Note("Lines");
    FLines->Assign(*value);
  }
  TNotifyEvent OnDone() const { return FOnDone; }
  void SetOnDone(TNotifyEvent value) {
    Note("OnDone");
    FOnDone = value;
  }
  TNotifyEvent OnFail() const { return FOnFail; }
  void SetOnFail(TNotifyEvent value) {
    Note("OnFail");
    FOnFail = value;
  }

  void Loaded() override;

  // Each setter call, with " loading" / " reading" for the state flags it saw.
  std::vector<std::string> setterLog;
  int loadedCalls = 0;

 private:
  void Note(const std::string& property);

  int32_t FCount = 10;
  int32_t FTimeout = 30000;
  bool FEnabled = true;
  bool FVerbose = false;
  std::string FTitle;
  std::string FURL;
  std::string FPassword;
  TTestFlags FFlags{tfBeta};
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  TNotifyEvent FOnDone;
  TNotifyEvent FOnFail;
};

class TTestForm : public TForm {
 public:
  using TForm::TForm;
  void ClientDone(TObject*) {}
  void ClientFail(TObject*) {}
  void NotRegistered(TObject*) {}
};

// URL without the password of its user information: "http://u:p@h/" becomes "http://u@h/".
std::string UrlWithoutPassword(const std::string& url);

// Registers the two classes and the form's methods; safe to call more than once.
void RegisterTestClasses();
