// Type information, deep copies and registration, for every kind and List
// kind of the group.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "common/json_decode.h"
#include "common/json_write.h"
#include "v1alpha1/v1alpha1.h"

namespace v1alpha1 {
namespace {

namespace json = common::json;

const std::vector<std::string> kKinds = {
    "A2APeer",      "Agent",       "AgentRevocation",   "AgentSession", "AgentSessionSnapshot",
    "BudgetPolicy", "ConnectedAccount", "MCPServer",   "MemoryStore",  "SovereigntyPolicy",
    "Tenant",       "ToolPolicy",  "TrustTier"};

// Every kind is the one resource record (type information, metadata, spec,
// status) over its own spec and status, and every List kind the one list
// record over its kind: type information, copying, reading and writing are
// the same code for all of them, so the typed tests below run over the
// kinds the tool reads and the largest record tree.
template <class T>
struct IsResource : std::false_type {};
template <class SpecT, class StatusT>
struct IsResource<Object<SpecT, StatusT>> : std::true_type {};
template <class SpecT, class StatusT>
struct IsResource<ObjectList<Object<SpecT, StatusT>>> : std::true_type {};
#define TOLVIN_V1ALPHA1_IS_RESOURCE(KIND)                                          \
  static_assert(IsResource<KIND>::value, #KIND " is not the shared resource record"); \
  static_assert(IsResource<KIND##List>::value, #KIND "List is not the shared list record");
TOLVIN_V1ALPHA1_KINDS(TOLVIN_V1ALPHA1_IS_RESOURCE)
#undef TOLVIN_V1ALPHA1_IS_RESOURCE

template <class T>
class EveryKind : public testing::Test {};
using Kinds = testing::Types<Agent, AgentList, SovereigntyPolicy, SovereigntyPolicyList, TrustTier, TrustTierList,
                             ToolPolicy, ToolPolicyList>;
TYPED_TEST_SUITE(EveryKind, Kinds);

TYPED_TEST(EveryKind, TypeInformation) {
  struct Case {
    schema::GroupVersionKind gvk;
    const char* api_version;
  };
  const Case cases[] = {
      {{"tolvin.dev", "v1alpha1", "Agent"}, "tolvin.dev/v1alpha1"},
      {{"", "v1", "List"}, "v1"},  // no group: the version alone
      {{"", "", ""}, ""},          // all empty clears both
  };
  for (const Case& c : cases) {
    TypeParam obj;
    obj.APIVersion = "stale/v0";
    obj.Kind = "Stale";
    SetGroupVersionKind(&obj, c.gvk);
    EXPECT_EQ(obj.APIVersion, c.api_version);
    EXPECT_EQ(obj.Kind, c.gvk.Kind);
    EXPECT_EQ(GetGroupVersionKind(obj), c.gvk);
  }
  // Reading yields what the document said, whichever group it names.
  TypeParam obj;
  ASSERT_FALSE(json::ReadText(R"({"apiVersion":"other.example/v2","kind":"Whatever"})", &obj,
                               {.strict = true, .scalars_as_text = true}));
  EXPECT_EQ(GetGroupVersionKind(obj), (schema::GroupVersionKind{"other.example", "v2", "Whatever"}));
  obj.APIVersion = "a/b/c";  // cannot be split: the kind alone
  EXPECT_EQ(GetGroupVersionKind(obj), (schema::GroupVersionKind{"", "", "Whatever"}));
}

// Absent stays absent and empty stays empty, through a copy and through
// writing and reading back; the copy shares nothing with its source.
TYPED_TEST(EveryKind, DeepCopyKeepsAbsentAndEmptyApart) {
  TypeParam empty_lists;
  if constexpr (requires { empty_lists.Items; }) {
    empty_lists.Items.emplace();
  } else {
    empty_lists.Metadata.Finalizers.emplace();
    empty_lists.Metadata.Labels.emplace();
  }
  TypeParam absent;
  for (const TypeParam& src : {empty_lists, absent}) {
    TypeParam copy = src.DeepCopy();
    std::string text = json::WriteText(src, json::Writer::Style::kCompact);
    TypeParam back;
    common::Error e = json::ReadText(text, &back, {.strict = true, .scalars_as_text = true});
    ASSERT_FALSE(e) << text << ": " << e.Message();
    for (const TypeParam* got : {&copy, &back}) {
      if constexpr (requires { src.Items; }) {
        EXPECT_EQ(got->Items.has_value(), src.Items.has_value()) << text;
        if (got->Items) {
          EXPECT_TRUE(got->Items->empty());
        }
      } else {
        EXPECT_EQ(got->Metadata.Finalizers.has_value(), src.Metadata.Finalizers.has_value());
        if (got->Metadata.Finalizers) {
          EXPECT_TRUE(got->Metadata.Finalizers->empty());
        }
      }
    }
  }
  // Changing the copy leaves the source alone.
  TypeParam src = empty_lists;
  TypeParam copy = src.DeepCopy();
  if constexpr (requires { src.Items; }) {
    copy.Items->emplace_back();
    copy.Metadata.RemainingItemCount = 3;
    EXPECT_TRUE(src.Items->empty());
    EXPECT_FALSE(src.Metadata.RemainingItemCount);
  } else {
    copy.Metadata.Finalizers->push_back("f");
    (*copy.Metadata.Labels)["k"] = "v";
    EXPECT_TRUE(src.Metadata.Finalizers->empty());
    EXPECT_TRUE(src.Metadata.Labels->empty());
  }
}

TEST(DeepCopy, NestedMembersAreIndependent) {
  Agent src;
  src.Spec.Tools = std::vector<ToolSpec>{{"files", "", ServerRef{"files-mcp", "tools"}}};
  src.Spec.Model.Fallbacks = std::vector<ModelFallback>{};
  src.Spec.Resources.Limits = ResourceList{{"cpu", Quantity{"1"}}};
  Agent copy = src.DeepCopy();
  (*copy.Spec.Tools)[0].ServerRef->Name = "other";
  copy.Spec.Model.Fallbacks->push_back(ModelFallback{});
  (*copy.Spec.Resources.Limits)["cpu"].Text = "2";
  EXPECT_EQ((*src.Spec.Tools)[0].ServerRef->Name, "files-mcp");
  ASSERT_TRUE(src.Spec.Model.Fallbacks);
  EXPECT_TRUE(src.Spec.Model.Fallbacks->empty());
  EXPECT_EQ(src.Spec.Resources.Limits->at("cpu").Text, "1");
  EXPECT_FALSE(copy.Spec.Model.Fallbacks->empty());

  AgentList list{"AgentList", "tolvin.dev/v1alpha1", {}, std::vector<Agent>{src}};
  AgentList list_copy = list.DeepCopy();
  (*list_copy.Items)[0].Spec.Image = "changed";
  EXPECT_EQ((*list.Items)[0].Spec.Image, "");
}

TEST(Registration, StepsRecordedAtStartInOrder) {
  EXPECT_EQ(GetSchemeBuilder().RegisteredKinds(), kKinds);
  EXPECT_EQ(GetSchemeBuilder().GroupVersionOf(), GroupVersion);
  EXPECT_EQ(GroupVersion.String(), "tolvin.dev/v1alpha1");
}

TEST(Registration, AppliedToASchemeAddsKindsListsAndStandardKinds) {
  schema::Scheme scheme;
  ASSERT_FALSE(AddToScheme(&scheme));
  for (const std::string& kind : kKinds) {
    EXPECT_TRUE(scheme.Recognizes({"tolvin.dev", "v1alpha1", kind})) << kind;
    EXPECT_TRUE(scheme.Recognizes({"tolvin.dev", "v1alpha1", kind + "List"})) << kind;
    EXPECT_FALSE(scheme.Recognizes({"tolvin.dev", "v1", kind})) << kind;
    EXPECT_FALSE(scheme.Recognizes({"", "v1alpha1", kind})) << kind;
  }
  for (const char* kind : {"ListOptions", "GetOptions", "DeleteOptions", "CreateOptions", "UpdateOptions",
                           "PatchOptions", "WatchEvent"}) {
    EXPECT_TRUE(scheme.Recognizes({"tolvin.dev", "v1alpha1", kind})) << kind;
  }
  EXPECT_FALSE(scheme.Recognizes({"tolvin.dev", "v1alpha1", "agent"}));
  EXPECT_FALSE(scheme.Recognizes({"tolvin.dev", "v1alpha1", "List"}));
  // Each kind, its List kind and the seven standard kinds, once each.
  EXPECT_EQ(scheme.KnownKinds(GroupVersion).size(), kKinds.size() * 2 + 7);
  EXPECT_EQ(scheme.Size(), kKinds.size() * 2 + 7);
  // Applying twice changes nothing.
  ASSERT_FALSE(AddToScheme(&scheme));
  EXPECT_EQ(scheme.Size(), kKinds.size() * 2 + 7);
}

TEST(Registration, ParseGroupVersion) {
  struct Case {
    const char* text;
    schema::GroupVersion gv;
    bool ok;
  };
  const Case cases[] = {
      {"tolvin.dev/v1alpha1", {"tolvin.dev", "v1alpha1"}, true},
      {"v1", {"", "v1"}, true},
      {"", {}, true},
      {"/", {}, true},
      {"a/b/c", {}, false},
  };
  for (const Case& c : cases) {
    common::Result<schema::GroupVersion> r = schema::ParseGroupVersion(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r.value, c.gv) << c.text;
    }
  }
}

}  // namespace
}  // namespace v1alpha1
