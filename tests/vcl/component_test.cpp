#include "vcl/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/exception.h"

namespace {

// Records, from its own destructor, the state it sees of itself and of its owner.
class TProbe : public TComponent {
 public:
  TProbe(TComponent* owner, std::vector<std::string>* log) : TComponent(owner), log_(log) {}
  ~TProbe() override {
    Destroying();
    const bool ownerDestroying = Owner() && Owner()->ComponentState().Contains(csDestroying);
    log_->push_back(Name() + (ComponentState().Contains(csDestroying) ? " destroying" : " live") +
                    (ownerDestroying ? ", owner destroying" : ""));
  }

 private:
  std::vector<std::string>* log_;
};

TEST(VclComponent, OwnerDestroysWhatItOwnsMarkedDestroying) {
  std::vector<std::string> log;
  auto* owner = new TProbe(nullptr, &log);
  owner->SetName("Owner");
  auto* a = new TProbe(owner, &log);
  a->SetName("A");
  auto* b = new TProbe(owner, &log);
  b->SetName("B");
  auto* grandchild = new TProbe(b, &log);
  grandchild->SetName("C");
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(b->Owner(), owner);
  delete owner;
  // Each derived destructor body runs before its base destroys what it owns; last owned first.
  EXPECT_EQ(log, (std::vector<std::string>{"Owner destroying", "B destroying, owner destroying",
                                           "C destroying, owner destroying",
                                           "A destroying, owner destroying"}));
}

TEST(VclComponent, FreeMarksDestroyingBeforeAnyDestructorRuns) {
  // A derived destructor that forgets Destroying() still sees the state when freed.
  struct TForgetful : TComponent {
    explicit TForgetful(bool* saw) : TComponent(nullptr), sawDestroying(saw) {}
    ~TForgetful() override { *sawDestroying = ComponentState().Contains(csDestroying); }
    bool* sawDestroying;
  };
  bool saw = false;
  TComponent* c = new TForgetful(&saw);
  c->Free();
  EXPECT_TRUE(saw);
  TForgetful* none = nullptr;
  FreeAndNil(none);  // a null pointer is allowed
  TComponent* other = new TComponent(nullptr);
  FreeAndNil(other);
  EXPECT_EQ(other, nullptr);
}

TEST(VclComponent, DeletingAnOwnedComponentRemovesItFromItsOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  delete a;
  ASSERT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  EXPECT_THROW(owner.Components(1), EListError);
}

TEST(VclComponent, DesigningIsInheritedFromTheOwner) {
  TComponent designer(nullptr);
  designer.SetDesigning(true);
  auto* placed = new TComponent(&designer);
  EXPECT_TRUE(placed->ComponentState().Contains(csDesigning));
  TComponent runtime(nullptr);
  EXPECT_FALSE(TComponent(&runtime).ComponentState().Contains(csDesigning));
  designer.SetDesigning(false);
  EXPECT_FALSE(placed->ComponentState().Contains(csDesigning));
  designer.SetDesigning(true, false);
  EXPECT_FALSE(placed->ComponentState().Contains(csDesigning));
}

TEST(VclComponent, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Client1");
  EXPECT_EQ(owner.FindComponent("CLIENT1"), a);
  EXPECT_THROW(b->SetName("client1"), EComponentError);
  for (const char* bad : {"1abc", "a b", "a-b", "a.b"}) {
    EXPECT_THROW(b->SetName(bad), EComponentError) << bad;
  }
  EXPECT_EQ(b->Name(), "");
  b->SetName("_Client_2");
  a->SetName("Client1");  // its own name again
  a->SetName("");
  EXPECT_EQ(owner.FindComponent("Client1"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
}

TEST(VclComponent, OwnerTestAndClassNames) {
  TForm form(nullptr);
  TComponent* owner = &form;
  EXPECT_NE(dynamic_cast<TWinControl*>(owner), nullptr);
  TGraphicControl graphic(nullptr);
  owner = &graphic;
  EXPECT_EQ(dynamic_cast<TWinControl*>(owner), nullptr);
  form.SetCaption("Main");
  EXPECT_EQ(form.Caption(), "Main");
  EXPECT_EQ(graphic.ClassName(), "TGraphicControl");  // unregistered: the C++ name
}

TEST(VclComponent, LoadedClearsLoading) {
  struct TLoadable : TComponent {
    using TComponent::TComponent;
    void StartLoading() { IncludeState(csLoading); }
  };
  TLoadable c(nullptr);
  c.StartLoading();
  EXPECT_TRUE(c.ComponentState().Contains(csLoading));
  c.Loaded();
  EXPECT_FALSE(c.ComponentState().Contains(csLoading));
}

TEST(VclPersistent, DefaultAssignIsRefusedWithBothClassNames) {
  TComponent a(nullptr);
  TForm b(nullptr);
  try {
    a.Assign(b);
    FAIL() << "no EConvertError";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TForm to a TComponent");
  }
}

}  // namespace
