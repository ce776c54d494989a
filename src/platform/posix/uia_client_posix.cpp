// Linux: UI Automation over the simulated desktop's element trees. Elements hold their
// window's tree alive, so a tree replaced while an element is held still answers.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/posix/simulated_desktop.h"
#include "platform/uia_events.h"

namespace vellora::platform {
namespace {

struct Node {
  simulated::Element element;  // its children live in `kids`
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> kids;
};

struct Tree {
  std::unique_ptr<Node> root;
  WindowHandle window = NO_WINDOW;
};

struct Trees {
  Trees() {
    desktop.element.control_type = 50033;
    desktop.element.name = "Desktop";
    desktop.element.runtime_id = {0x2a, 0};
  }
  std::mutex mutex;
  std::map<WindowHandle, std::shared_ptr<Tree>> windows;
  Node desktop;  // the parent of every window's element
  int next_id = 1;
};

Trees& trees() {
  static Trees t;
  return t;
}

std::unique_ptr<Node> build(const simulated::Element& from, Node* parent, WindowHandle window, int& next_id) {
  auto node = std::make_unique<Node>();
  node->element = from;
  node->element.children.clear();
  node->parent = parent;
  if (node->element.no_runtime_id) {
    node->element.runtime_id.clear();
  } else if (node->element.runtime_id.empty()) {
    node->element.runtime_id = {42, static_cast<int>(window), next_id++};
  }
  for (const simulated::Element& child : from.children) node->kids.push_back(build(child, node.get(), window, next_id));
  return node;
}

bool matches(const simulated::Element& e, UiaCondition condition) {
  switch (condition) {
    case UiaCondition::everything: return true;
    case UiaCondition::live_region: return e.live_setting == 1 || e.live_setting == 2;
    case UiaCondition::dialog: return e.dialog;
  }
  return false;
}

void collect(const Node& node, UiaCondition condition, bool raw, std::vector<Node*>& out) {
  for (const auto& kid : node.kids) {
    if ((raw || kid->element.control_element) && matches(kid->element, condition)) out.push_back(kid.get());
    collect(*kid, condition, raw, out);
  }
}

Node* find_focused(Node& node) {
  if (node.element.focused) return &node;
  for (auto& kid : node.kids) {
    if (Node* f = find_focused(*kid)) return f;
  }
  return nullptr;
}

void clear_focus(Node& node) {
  node.element.focused = false;
  for (auto& kid : node.kids) clear_focus(*kid);
}

// A pattern's state field, or nullptr when the element lacks the pattern.
std::optional<int>* state_field(simulated::Element& e, int pattern_id) {
  switch (pattern_id) {
    case PATTERN_SELECTION_ITEM: return &e.selected;
    case PATTERN_TOGGLE: return &e.toggle_state;
    case PATTERN_EXPAND_COLLAPSE: return &e.expand_state;
  }
  return nullptr;
}

class SimElement;

class SimArray final : public UiaElementArray {
 public:
  SimArray(std::shared_ptr<Tree> tree, std::vector<Node*> nodes) : tree_(std::move(tree)), nodes_(std::move(nodes)) {}
  int length() override { return static_cast<int>(nodes_.size()); }
  UiaElementPtr element(int index) override;

 private:
  std::shared_ptr<Tree> tree_;
  std::vector<Node*> nodes_;
};

class SimElement final : public UiaElement {
 public:
  SimElement(std::shared_ptr<Tree> tree, Node* node) : tree_(std::move(tree)), node_(node) {}

  // Reads the element under the trees' lock.
  template <class F>
  auto read(F f) {
    std::lock_guard lock(trees().mutex);
    return f(node_->element);
  }

  std::string name() override {
    return read([](auto& e) { return e.name; });
  }
  int control_type() override {
    return read([](auto& e) { return e.control_type; });
  }
  std::string localized_type() override {
    return read([](auto& e) { return e.localized_type; });
  }
  std::string accelerator_key() override {
    return read([](auto& e) { return e.accelerator_key; });
  }
  std::string access_key() override {
    return read([](auto& e) { return e.access_key; });
  }
  bool has_focus() override {
    return read([](auto& e) { return e.focused; });
  }
  bool enabled() override {
    return read([](auto& e) { return e.enabled; });
  }
  std::string automation_id() override {
    return read([](auto& e) { return e.automation_id; });
  }
  std::string help_text() override {
    return read([](auto& e) { return e.help_text; });
  }
  bool is_password() override {
    return read([](auto& e) { return e.password; });
  }
  WindowHandle native_handle() override {
    return read([](auto& e) { return e.native_handle; });
  }
  bool offscreen() override {
    return read([](auto& e) { return e.offscreen; });
  }
  std::optional<ScreenRect> bounding_rect() override {
    return read([](auto& e) { return e.rect; });
  }
  // An element's process is its window's unless the tree says otherwise.
  int cached_process_id() override {
    const int own = read([](auto& e) { return e.process_id; });
    return own ? own : static_cast<int>(window_process_id(tree_->window));
  }
  std::string cached_name() override { return name(); }
  bool is_dialog() override {
    return read([](auto& e) { return e.dialog; });
  }
  std::optional<RuntimeId> runtime_id() override {
    return read([](auto& e) -> std::optional<RuntimeId> {
      if (e.runtime_id.empty()) return std::nullopt;
      return e.runtime_id;
    });
  }

  std::unique_ptr<UiaElementArray> find_all(UiaCondition condition) override { return search(condition, false); }
  std::unique_ptr<UiaElementArray> find_all_raw(UiaCondition condition) override { return search(condition, true); }

  bool has_children() override {
    std::lock_guard lock(trees().mutex);
    return !node_->element.unreadable && !node_->kids.empty();
  }

  UiaElementPtr parent() override {
    std::lock_guard lock(trees().mutex);
    if (!node_->parent) return nullptr;
    return std::make_unique<SimElement>(tree_, node_->parent);
  }

  bool has_pattern(int pattern_id) override {
    return read([pattern_id](auto& e) {
      switch (pattern_id) {
        case PATTERN_INVOKE: return e.invokable;
        case PATTERN_VALUE: return e.value.has_value();
        case PATTERN_RANGE_VALUE: return e.range_value.has_value();
        case PATTERN_EXPAND_COLLAPSE: return e.expand_state.has_value();
        case PATTERN_SELECTION_ITEM: return e.selected.has_value();
        case PATTERN_TABLE_ITEM: return e.table_item;
        case PATTERN_TEXT: return e.text.has_value() || e.caret.has_value();
        case PATTERN_TOGGLE: return e.toggle_state.has_value();
        case PATTERN_LEGACY_ACCESSIBLE: return e.default_action;
      }
      return false;
    });
  }

  bool invoke() override {
    std::lock_guard lock(trees().mutex);
    if (!node_->element.invokable) return false;
    ++node_->element.invoked;
    return true;
  }

  bool do_default_action() override {
    std::lock_guard lock(trees().mutex);
    if (!node_->element.default_action) return false;
    ++node_->element.default_actions;
    return true;
  }

  bool show_context_menu() override {
    std::lock_guard lock(trees().mutex);
    if (!node_->element.context_menu) return false;
    ++node_->element.context_menus;
    return true;
  }

  std::optional<int> state_of(int pattern_id) override {
    std::lock_guard lock(trees().mutex);
    std::optional<int>* field = state_field(node_->element, pattern_id);
    if (!field) return std::nullopt;
    if (unreadable_left_ > 0) {
      --unreadable_left_;
      return std::nullopt;
    }
    return *field;
  }

  bool call_acting(int pattern_id) override {
    std::lock_guard lock(trees().mutex);
    simulated::Element& e = node_->element;
    std::optional<int>* field = state_field(e, pattern_id);
    if (!field || !field->has_value()) return false;
    unreadable_left_ = e.unreadable_after_act;
    if (e.stuck) return true;
    int& state = **field;
    if (pattern_id == PATTERN_SELECTION_ITEM) state = 1;
    if (pattern_id == PATTERN_TOGGLE) state = state == 0 ? 1 : 0;
    if (pattern_id == PATTERN_EXPAND_COLLAPSE && state != 3) state = 1;
    return true;
  }

  std::optional<std::string> value() override {
    return read([](auto& e) { return e.value && e.shows ? e.shows : e.value; });
  }

  bool set_value(const std::string& text) override {
    std::lock_guard lock(trees().mutex);
    if (!node_->element.value) return false;
    node_->element.value = text;
    return true;
  }

  std::optional<double> range_value() override {
    return read([](auto& e) { return e.range_value; });
  }

  std::optional<std::string> text(int limit) override {
    return read([limit](auto& e) -> std::optional<std::string> {
      if (!e.text) return std::nullopt;
      return e.text->substr(0, static_cast<std::size_t>(std::max(limit, 0)));
    });
  }

  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> headers() override {
    return read([](auto& e) -> std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> {
      if (!e.table_item || (!e.row_header && !e.column_header)) return std::nullopt;
      return std::make_pair(e.row_header, e.column_header);
    });
  }

  std::optional<Caret> caret(int limit) override {
    return read([limit](auto& e) -> std::optional<Caret> {
      if (!e.caret) return std::nullopt;
      Caret c = *e.caret;
      const auto cut = [limit](std::optional<std::string>& s) {
        if (s) *s = s->substr(0, static_cast<std::size_t>(std::max(limit, 0)));
      };
      cut(c.selected);
      cut(c.line);
      return c;
    });
  }

  void set_focus() override {
    std::lock_guard lock(trees().mutex);
    if (node_->element.unreadable || !node_->element.enabled) throw UiaError("the element cannot take focus");
    for (auto& [handle, tree] : trees().windows) clear_focus(*tree->root);
    node_->element.focused = true;
  }

 private:
  std::unique_ptr<UiaElementArray> search(UiaCondition condition, bool raw) {
    std::lock_guard lock(trees().mutex);
    if (node_->element.unreadable) throw UiaError("the element's descendants cannot be read");
    std::vector<Node*> once;
    collect(*node_, condition, raw, once);
    std::vector<Node*> all;
    for (int i = 0; i < std::max(node_->element.repeats, 1); ++i) all.insert(all.end(), once.begin(), once.end());
    return std::make_unique<SimArray>(tree_, std::move(all));
  }

  std::shared_ptr<Tree> tree_;
  Node* node_;
  int unreadable_left_ = 0;
};

UiaElementPtr SimArray::element(int index) {
  if (index < 0 || index >= length()) throw UiaError("no element at " + std::to_string(index));
  return std::make_unique<SimElement>(tree_, nodes_[static_cast<std::size_t>(index)]);
}

class SimAutomation final : public UiaAutomation {
 public:
  UiaElementPtr element_from_handle(WindowHandle window) override {
    Trees& t = trees();
    std::lock_guard lock(t.mutex);
    const auto it = t.windows.find(window);
    if (it == t.windows.end()) throw UiaError("no element for window " + std::to_string(window));
    return std::make_unique<SimElement>(it->second, it->second->root.get());
  }

  UiaElementPtr element_from_point(int x, int y) override {
    // Windows are tried top down: the first whose client area or one of whose elements
    // holds the point answers with its last such element in tree order, or with its own
    // element when only its client area does.
    std::vector<WindowHandle> order;
    for (WindowHandle top : top_level_windows()) {
      if (!window_visible(top) || window_cloak(top).value_or(0) != 0) continue;
      order.push_back(top);
      for (WindowHandle child : child_windows(top)) order.push_back(child);
    }
    std::vector<std::optional<ClientFrame>> frames;
    for (WindowHandle h : order) frames.push_back(window_root(h) == h ? client_frame(h) : std::nullopt);
    Trees& t = trees();
    std::lock_guard lock(t.mutex);
    std::set<WindowHandle> tried;
    const auto in_tree = [&](const std::shared_ptr<Tree>& tree) -> UiaElementPtr {
      std::vector<Node*> all{tree->root.get()};
      collect(*tree->root, UiaCondition::everything, true, all);
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const auto& r = (*it)->element.rect;
        if (r && x >= r->left && x < r->right && y >= r->top && y < r->bottom) {
          return std::make_unique<SimElement>(tree, *it);
        }
      }
      return nullptr;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
      tried.insert(order[i]);
      const auto it = t.windows.find(order[i]);
      if (it != t.windows.end()) {
        if (UiaElementPtr hit = in_tree(it->second)) return hit;
      }
      const auto& c = frames[i];
      if (c && x >= c->left && y >= c->top && x < c->left + c->width && y < c->top + c->height) {
        if (it != t.windows.end()) return std::make_unique<SimElement>(it->second, it->second->root.get());
        throw UiaError("nothing readable at the point");
      }
    }
    for (auto& [handle, tree] : t.windows) {
      if (tried.count(handle)) continue;
      if (UiaElementPtr hit = in_tree(tree)) return hit;
    }
    throw UiaError("no element at the point");
  }

  UiaElementPtr focused_element() override {
    Trees& t = trees();
    std::lock_guard lock(t.mutex);
    for (auto& [handle, tree] : t.windows) {
      if (Node* f = find_focused(*tree->root)) return std::make_unique<SimElement>(tree, f);
    }
    throw UiaError("no element has focus");
  }
};

}  // namespace

UiaAutomation& automation() {
  thread_local SimAutomation made;
  return made;
}

namespace {

struct Announcements {
  std::mutex mutex;
  std::vector<std::shared_ptr<AnnouncementHandlers>> registered;
  bool fail = false;
};

Announcements& announcements() {
  static Announcements a;
  return a;
}

class SimRegistration final : public AnnouncementRegistration {
 public:
  explicit SimRegistration(std::shared_ptr<AnnouncementHandlers> handlers) : handlers_(std::move(handlers)) {}
  ~SimRegistration() override {
    Announcements& a = announcements();
    std::lock_guard lock(a.mutex);
    a.registered.erase(std::remove(a.registered.begin(), a.registered.end(), handlers_), a.registered.end());
  }
  std::vector<std::string> registered() const override { return {"live regions", "notifications"}; }

 private:
  std::shared_ptr<AnnouncementHandlers> handlers_;
};

std::vector<std::shared_ptr<AnnouncementHandlers>> listening() {
  Announcements& a = announcements();
  std::lock_guard lock(a.mutex);
  return a.registered;
}

// The element of a window's tree with the runtime id (nothing: the window's own element).
UiaElementPtr element_by_id(WindowHandle window, const std::optional<RuntimeId>& id) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  const auto it = t.windows.find(window);
  if (it == t.windows.end()) return nullptr;
  if (!id) return std::make_unique<SimElement>(it->second, it->second->root.get());
  std::vector<Node*> all{it->second->root.get()};
  collect(*it->second->root, UiaCondition::everything, true, all);
  for (Node* n : all) {
    if (n->element.runtime_id == *id) return std::make_unique<SimElement>(it->second, n);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<AnnouncementRegistration> register_announcements(AnnouncementHandlers handlers, std::string& failure) {
  failure.clear();
  Announcements& a = announcements();
  std::lock_guard lock(a.mutex);
  if (a.fail) throw UiaError("UI Automation 5 would not start: 0x80040154");
  auto shared = std::make_shared<AnnouncementHandlers>(std::move(handlers));
  a.registered.push_back(shared);
  return std::make_unique<SimRegistration>(shared);
}

namespace simulated {

void set_elements(WindowHandle window, const Element& root) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  auto tree = std::make_shared<Tree>();
  tree->root = build(root, &t.desktop, window, t.next_id);
  tree->window = window;
  t.windows[window] = std::move(tree);
}

void clear_elements() {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  t.windows.clear();
}

void forget_elements(WindowHandle window) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  t.windows.erase(window);
}

bool change_element(WindowHandle window, const RuntimeId& id, const std::function<void(Element&)>& change) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  const auto it = t.windows.find(window);
  if (it == t.windows.end()) return false;
  std::vector<Node*> all{it->second->root.get()};
  collect(*it->second->root, UiaCondition::everything, true, all);
  for (Node* n : all) {
    if (n->element.runtime_id == id) {
      change(n->element);
      n->element.children.clear();
      return true;
    }
  }
  return false;
}

std::vector<RuntimeId> runtime_ids(WindowHandle window) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  std::vector<RuntimeId> ids;
  const auto it = t.windows.find(window);
  if (it == t.windows.end()) return ids;
  std::vector<Node*> all{it->second->root.get()};
  collect(*it->second->root, UiaCondition::everything, true, all);
  for (Node* n : all) ids.push_back(n->element.runtime_id);
  return ids;
}

void raise_notification(WindowHandle window, const std::optional<RuntimeId>& sender, const std::string& text) {
  for (const auto& handlers : listening()) {
    UiaElementPtr element = element_by_id(window, sender);
    if (element && handlers->notification) handlers->notification(*element, text);
  }
}

void raise_live_region(WindowHandle window, const RuntimeId& sender) {
  for (const auto& handlers : listening()) {
    UiaElementPtr element = element_by_id(window, sender);
    if (element && handlers->live_region) handlers->live_region(*element);
  }
}

int announcement_registrations() {
  Announcements& a = announcements();
  std::lock_guard lock(a.mutex);
  return static_cast<int>(a.registered.size());
}

void set_announcements_fail(bool fail) {
  Announcements& a = announcements();
  std::lock_guard lock(a.mutex);
  a.fail = fail;
}

std::pair<WindowHandle, WindowHandle> add_taskbar(const std::vector<TrayIcon>& icons, unsigned long shell_pid) {
  const auto host = [&](const char* class_name, bool hidden) {
    const WindowHandle top = add_window({.class_name = class_name, .process_id = shell_pid});
    const WindowHandle island = add_window(
        {.parent = top, .class_name = "Windows.UI.Composition.DesktopWindowContentBridge", .process_id = shell_pid});
    Element root{.control_type = 50033};
    Element bar{.control_type = 50021, .name = "Notification area"};
    for (const TrayIcon& icon : icons) {
      if (icon.hidden != hidden) continue;
      bar.children.push_back({.control_type = 50000,
                              .name = icon.name,
                              .automation_id = "NotifyItemIcon",
                              .offscreen = hidden,
                              .process_id = static_cast<int>(shell_pid),
                              .default_action = icon.default_action,
                              .context_menu = icon.context_menu});
    }
    bar.children.push_back({.control_type = 50000, .name = "Show hidden icons", .automation_id = "SystemTrayIcon"});
    root.children.push_back(bar);
    set_elements(island, root);
    return top;
  };
  const WindowHandle taskbar = host("Shell_TrayWnd", false);
  const WindowHandle overflow = host("TopLevelWindowForOverflowXamlIsland", true);
  return {taskbar, overflow};
}

std::optional<Element> element_now(WindowHandle window, const RuntimeId& id) {
  Trees& t = trees();
  std::lock_guard lock(t.mutex);
  const auto it = t.windows.find(window);
  if (it == t.windows.end()) return std::nullopt;
  std::vector<Node*> all{it->second->root.get()};
  collect(*it->second->root, UiaCondition::everything, true, all);
  for (Node* n : all) {
    if (n->element.runtime_id == id) return n->element;
  }
  return std::nullopt;
}

}  // namespace simulated
}  // namespace vellora::platform
