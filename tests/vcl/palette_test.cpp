/*
 * Checks the registries behind the component palette: pages with their classes, classes by name,
 * and resources by type and name. The registrations outlive a single test, so each test that needs
 * the test classes calls RegisterTestClasses itself and the page names are its own.
 */
#include "vcl/palette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "form_test_classes.h"
#include "vcl/exception.h"

namespace {

TEST(VclPalette, ClassesAreListedByPageInRegistrationOrder) {
  RegisterTestClasses();
  RegisterComponents("VclTestPage", {ClassOf<TTestComponent>(), ClassOf<TTestForm>()});
  RegisterComponents("VclTestPage", {ClassOf<TTestComponent>()});  // already there: stays first
  RegisterComponents("VclOtherPage", {ClassOf<TTestForm>()});
  const std::vector<std::string> pages = PalettePages();
  const auto first = std::find(pages.begin(), pages.end(), "VclTestPage");
  const auto second = std::find(pages.begin(), pages.end(), "VclOtherPage");
  ASSERT_NE(first, pages.end());
  EXPECT_LT(first, second);
  EXPECT_EQ(PaletteClasses("VclTestPage"),
            (std::vector<std::string>{"TTestComponent", "TTestForm"}));
  EXPECT_TRUE(PaletteClasses("NoSuchPage").empty());
}

TEST(VclPalette, UnregisteredClassesAndEmptyPagesAreRefused) {
  // ClassOf raises for a type that was not registered, whereas FindClass returns null for an
  // unknown name.
  EXPECT_THROW(ClassOf<TGraphicControl>(), EClassNotFound);
  EXPECT_THROW(RegisterComponents("VclTestPage", {nullptr}), EComponentError);
  // Registers the class first, so that the empty page name is the only thing left to refuse.
  RegisterTestClasses();
  EXPECT_THROW(RegisterComponents("", {ClassOf<TTestComponent>()}), EComponentError);
}

TEST(VclClassRegistry, NamesAndLookUps) {
  RegisterTestClasses();
  TTestComponent component(nullptr);
  EXPECT_EQ(component.ClassName(), "TTestComponent");
  // The look-up ignores case and gives the same class pointer as ClassOf, so pointers can be
  // compared directly.
  EXPECT_EQ(FindClass("ttestcomponent"), ClassOf<TTestComponent>());
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
  EXPECT_NE(ClassOf<TTestComponent>()->FindProperty("lines"), nullptr);
  // A second type cannot take a registered name.
  EXPECT_THROW(RegisterClass<TComponent>("TTestComponent"), EComponentError);
  // The factory creates an owned instance of the class.
  TTestForm form(nullptr);
  // There is no delete here because the form owns the new component.
  TComponent* created = ClassOf<TTestComponent>()->create(&form);
  EXPECT_EQ(created->Owner(), &form);
  EXPECT_NE(dynamic_cast<TTestComponent*>(created), nullptr);
}

TEST(VclResources, RegisteredBytesAreFoundWithoutRegardToCase) {
  RegisterResource("BITMAP", "TTESTCOMPONENT", {'B', 'M', 1, 2});
  const std::vector<uint8_t>* found = FindResource("bitmap", "TTestComponent");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, (std::vector<uint8_t>{'B', 'M', 1, 2}));
  // Registering the same type and name again replaces the bytes, so the size drops from 4 to 2.
  // The resource is looked up afresh instead of through the earlier pointer.
  RegisterResource("BITMAP", "TTESTCOMPONENT", {'B', 'M'});
  EXPECT_EQ(FindResource("BITMAP", "TTESTCOMPONENT")->size(), 2u);
  // Type and name must both match; one alone finds nothing.
  EXPECT_EQ(FindResource("BITMAP", "TOTHER"), nullptr);
  EXPECT_EQ(FindResource("ICON", "TTESTCOMPONENT"), nullptr);
}

}  // namespace
