// The CI recipes in docs/ci read as YAML and carry what GitHub Actions and
// GitLab CI require of a pipeline, so that a copied recipe is accepted.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/fs.h"
#include "yaml/yaml.h"

namespace yaml {
namespace {

Node parseRecipe(const std::string& name) {
  const std::string path = std::string(TOLVIN_SOURCE_DIR) + "/docs/ci/" + name;
  common::Result<std::string> text = common::fs::ReadFile(path);
  EXPECT_TRUE(text.ok()) << text.err.Message();
  if (!text.ok()) return Node{};
  common::Result<Node> doc = Parse(text.value);
  EXPECT_TRUE(doc.ok()) << path << ": " << doc.err.Message();
  if (!doc.ok()) return Node{};
  EXPECT_EQ(doc.value.kind, Kind::kMapping) << path;
  return doc.value;
}

// The value of a mapping's key given as text, or nullptr. YAML 1.1 reads
// the plain words on, off, yes and no as booleans; a key written as one of
// them is found by that word too.
const Node* member(const Node& map, const std::string& key) {
  for (const Entry& e : map.entries) {
    const Node& k = e.first;
    if (k.kind == Kind::kString && k.text == key) return &e.second;
    if (k.kind == Kind::kBool && (key == "on" || key == "yes") && k.boolean) return &e.second;
    if (k.kind == Kind::kBool && (key == "off" || key == "no") && !k.boolean) return &e.second;
  }
  return nullptr;
}

std::vector<std::string> texts(const Node* seq) {
  std::vector<std::string> out;
  if (seq == nullptr) return out;
  if (seq->kind == Kind::kString) out.push_back(seq->text);
  for (const Node& n : seq->items) out.push_back(n.text);
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// What GitHub Actions requires of a workflow: a trigger, and jobs whose
// needs name jobs of the file and whose steps each run a command or use an
// action.
void checkWorkflow(const std::string& name) {
  SCOPED_TRACE(name);
  const Node doc = parseRecipe(name);
  EXPECT_NE(member(doc, "on"), nullptr) << "a workflow needs its trigger, on";
  const Node* jobs = member(doc, "jobs");
  ASSERT_NE(jobs, nullptr);
  ASSERT_EQ(jobs->kind, Kind::kMapping);
  ASSERT_FALSE(jobs->entries.empty());
  std::vector<std::string> names;
  for (const Entry& job : jobs->entries) names.push_back(job.first.text);
  for (const Entry& job : jobs->entries) {
    const std::string& id = job.first.text;
    ASSERT_EQ(job.second.kind, Kind::kMapping) << id;
    const Node* runsOn = member(job.second, "runs-on");
    EXPECT_TRUE(runsOn != nullptr && runsOn->kind == Kind::kString) << id << ": runs-on";
    for (const std::string& need : texts(member(job.second, "needs"))) {
      EXPECT_TRUE(contains(names, need)) << id << " needs an unknown job " << need;
    }
    const Node* steps = member(job.second, "steps");
    ASSERT_TRUE(steps != nullptr && steps->kind == Kind::kSequence && !steps->items.empty()) << id << ": steps";
    for (std::size_t i = 0; i < steps->items.size(); ++i) {
      const Node& step = steps->items[i];
      ASSERT_EQ(step.kind, Kind::kMapping) << id << " step " << i;
      // A step either runs a command or uses an action, never both.
      EXPECT_NE(member(step, "run") == nullptr, member(step, "uses") == nullptr) << id << " step " << i;
    }
  }
}

TEST(CiRecipes, GithubActionsWorkflows) {
  checkWorkflow("github-actions.yml");
  checkWorkflow("release-github.yml");
}

// The release workflow runs on tags, signs keyless (which needs the job's
// OIDC token) and attaches the files to the release (which needs write
// access to the repository's contents).
TEST(CiRecipes, ReleaseWorkflowSignsOnTags) {
  const Node doc = parseRecipe("release-github.yml");
  const Node* on = member(doc, "on");
  const Node* push = on != nullptr ? member(*on, "push") : nullptr;
  EXPECT_TRUE(push != nullptr && !texts(member(*push, "tags")).empty()) << "on: push: tags";
  const Node* permissions = member(doc, "permissions");
  ASSERT_NE(permissions, nullptr);
  const Node* idToken = member(*permissions, "id-token");
  const Node* contents = member(*permissions, "contents");
  EXPECT_TRUE(idToken != nullptr && idToken->text == "write");
  EXPECT_TRUE(contents != nullptr && contents->text == "write");
  const Node* jobs = member(doc, "jobs");
  ASSERT_NE(jobs, nullptr);
  bool signs = false;
  for (const Entry& job : jobs->entries) {
    const Node* steps = member(job.second, "steps");
    if (steps == nullptr) continue;
    for (const Node& step : steps->items) {
      const Node* run = member(step, "run");
      if (run != nullptr && run->text.find("scripts/release.sh -keyless") != std::string::npos) signs = true;
    }
  }
  EXPECT_TRUE(signs) << "no step runs scripts/release.sh -keyless";
}

TEST(CiRecipes, GitlabPipeline) {
  const Node doc = parseRecipe("gitlab-ci.yml");
  const std::vector<std::string> stages = texts(member(doc, "stages"));
  ASSERT_FALSE(stages.empty());
  // Top-level keys that are settings, not jobs; a key beginning with a dot
  // is a hidden job (a template).
  const std::vector<std::string> settings = {"stages",        "variables", "default",      "include", "workflow",
                                             "image",         "services",  "cache",        "before_script",
                                             "after_script"};
  std::vector<std::string> names;
  for (const Entry& e : doc.entries) {
    if (!contains(settings, e.first.text) && !e.first.text.starts_with(".")) names.push_back(e.first.text);
  }
  ASSERT_FALSE(names.empty());
  for (const std::string& id : names) {
    const Node& job = *member(doc, id);
    ASSERT_EQ(job.kind, Kind::kMapping) << id;
    const Node* script = member(job, "script");
    EXPECT_TRUE(script != nullptr && !texts(script).empty()) << id << ": script";
    const Node* stage = member(job, "stage");
    EXPECT_TRUE(stage != nullptr && contains(stages, stage->text)) << id << ": stage not among the stages";
    for (const std::string& need : texts(member(job, "needs"))) {
      EXPECT_TRUE(contains(names, need)) << id << " needs an unknown job " << need;
    }
  }
}

}  // namespace
}  // namespace yaml
