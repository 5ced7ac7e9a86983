// SPDX-License-Identifier: MIT
#include "platform/accessible.h"

#include "platform/error_box.h"
#include "webview/c_callback.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include <map>
#include <utility>

// ControlClassFor derives from the accessible classes GTK makes for its widgets, whose layout only
// the checked series is known to keep.
#if !GTK_CHECK_VERSION(3, 24, 0) || GTK_CHECK_VERSION(3, 25, 0)
#error "Checked on GTK 3.24: re-check ControlClassFor (GTK's accessible classes) and docs/ARCHITECTURE.md"
#endif

namespace {

// What one control of ours answers; owned by its accessible object.
struct Model {
    AtkRole role = ATK_ROLE_UNKNOWN;
    AtkRole itemRole = ATK_ROLE_LIST_ITEM;
    std::function<bool()> expanded;
    std::function<void()> press;
    bool hasItems = false;
    platform::AccessibleItems items;
    // Item objects by position, created when asked for and dropped when the items change.
    std::map<int, AtkObject*> made;
    int lastSelected = -1;
    // Once the control's owner has begun to go, the callbacks would read a half-destroyed object:
    // the accessible then answers as the plain widget it wraps, with no items and no action.
    bool withdrawn = false;
};

// One row or panel: a plain object that asks its owner for its name and state.
struct LunvardItem {
    AtkObject parent;
    AtkObject* owner; // weak
    int position;
};

struct LunvardItemClass {
    AtkObjectClass parent_class;
};

GType lunvard_item_get_type();

// The model hangs on the control's accessible object, which GTK creates and owns.
GQuark ModelQuark()
{
    static const GQuark quark = g_quark_from_static_string("lunvard-accessible-model");
    return quark;
}

Model* InstalledModel(AtkObject* object)
{
    return static_cast<Model*>(g_object_get_qdata(G_OBJECT(object), ModelQuark()));
}

// The model whose callbacks may still be asked.
Model* ModelOf(AtkObject* object)
{
    Model* model = InstalledModel(object);
    return model && !model->withdrawn ? model : nullptr;
}

void DropItems(Model& model)
{
    for (auto& [position, item] : model.made) {
        reinterpret_cast<LunvardItem*>(item)->owner = nullptr;
        atk_object_notify_state_change(item, ATK_STATE_DEFUNCT, TRUE);
        g_object_unref(item);
    }
    model.made.clear();
}

AtkObject* ItemAt(AtkObject* owner, int position)
{
    Model& model = *ModelOf(owner);
    if (position < 0 || position >= model.items.count())
        return nullptr;
    auto found = model.made.find(position);
    if (found == model.made.end()) {
        auto* item = static_cast<LunvardItem*>(g_object_new(lunvard_item_get_type(), nullptr));
        item->owner = owner;
        item->position = position;
        AtkObject* object = ATK_OBJECT(item);
        object->role = model.itemRole;
        atk_object_set_parent(object, owner);
        found = model.made.emplace(position, object).first;
    }
    return found->second;
}

// --- The control's own object.

gint ControlChildCount(AtkObject* object)
{
    Model* model = ModelOf(object);
    if (model && model->hasItems)
        return model->items.count();
    return ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->get_n_children(object);
}

AtkObject* ControlChild(AtkObject* object, gint index)
{
    Model* model = ModelOf(object);
    if (model && model->hasItems) {
        AtkObject* item = ItemAt(object, index);
        return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
    }
    return ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->ref_child(object, index);
}

AtkStateSet* ControlStates(AtkObject* object)
{
    AtkStateSet* states = ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->ref_state_set(object);
    Model* model = ModelOf(object);
    if (model && model->expanded) {
        atk_state_set_add_state(states, ATK_STATE_EXPANDABLE);
        if (model->expanded())
            atk_state_set_add_state(states, ATK_STATE_EXPANDED);
    }
    return states;
}

AtkRole ControlRole(AtkObject* object)
{
    Model* model = InstalledModel(object);
    return model ? model->role : ATK_ROLE_UNKNOWN;
}

gint ActionCount(AtkAction* action)
{
    Model* model = ModelOf(ATK_OBJECT(action));
    return model && model->press ? 1 : 0;
}

const gchar* ActionName(AtkAction* action, gint index)
{
    return index == 0 && ActionCount(action) ? "press" : nullptr;
}

gboolean DoAction(AtkAction* action, gint index)
{
    if (index != 0 || !ActionCount(action))
        return FALSE;
    // Not inside the reader's call: the press may open a popup that the reader then asks about.
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        Model* model = ModelOf(static_cast<AtkObject*>(data));
        if (!model || !model->press)
            return G_SOURCE_REMOVE;
        // A copy, so that the press may withdraw the model it came from.
        const std::function<void()> press = model->press;
        // An exception cannot pass through GLib's loop; it is shown as any handler's would be.
        try {
            press();
        } catch (...) {
            platform::ShowCurrentException();
        }
        return G_SOURCE_REMOVE;
    }, g_object_ref(action), g_object_unref);
    return TRUE;
}

void InitAction(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkActionIface*>(g);
    iface->get_n_actions = ActionCount;
    iface->get_name = ActionName;
    iface->do_action = DoAction;
}

int SelectedPosition(AtkSelection* selection)
{
    Model* model = ModelOf(ATK_OBJECT(selection));
    if (!model || !model->hasItems || !model->items.selected)
        return -1;
    return model->items.selected();
}

void InitSelection(gpointer g, gpointer)
{
    auto* iface = static_cast<AtkSelectionIface*>(g);
    iface->get_selection_count = webview::Guarded([](AtkSelection* selection) -> gint {
        return SelectedPosition(selection) >= 0 ? 1 : 0;
    });
    iface->ref_selection = webview::Guarded([](AtkSelection* selection, gint index) -> AtkObject* {
        const int position = SelectedPosition(selection);
        AtkObject* item = index == 0 && position >= 0 ? ItemAt(ATK_OBJECT(selection), position) : nullptr;
        return item ? ATK_OBJECT(g_object_ref(item)) : nullptr;
    });
    iface->is_child_selected = webview::Guarded([](AtkSelection* selection, gint index) -> gboolean {
        return index >= 0 && SelectedPosition(selection) == index;
    });
    iface->add_selection = webview::Guarded([](AtkSelection* selection, gint index) -> gboolean {
        Model* model = ModelOf(ATK_OBJECT(selection));
        if (!model || !model->items.select || index < 0 || index >= model->items.count())
            return FALSE;
        model->items.select(index);
        return TRUE;
    });
}

void InitControlClass(gpointer klass, gpointer)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = webview::Caught<ControlChildCount>;
    atk->ref_child = webview::Caught<ControlChild>;
    atk->ref_state_set = webview::Caught<ControlStates>;
    atk->get_role = ControlRole;
}

// GTK keeps a widget's accessible object to itself and creates it from the widget's class. Our
// controls keep GTK's object and give it a class of ours derived from its own: the same object,
// with the children, states, action and selection these controls have.
// Only a control whose selected item follows the highlight offers Selection: a reader takes an
// empty one for a list with nothing chosen.
GType ControlClassFor(GType gtkType, bool selectable)
{
    static std::map<std::pair<GType, bool>, GType> made;
    if (auto found = made.find({gtkType, selectable}); found != made.end())
        return found->second;
    GTypeQuery query;
    g_type_query(gtkType, &query);
    const GTypeInfo info{static_cast<guint16>(query.class_size), nullptr, nullptr, InitControlClass, nullptr, nullptr,
        static_cast<guint16>(query.instance_size), 0, nullptr, nullptr};
    const std::string name = std::string("Lunvard") + (selectable ? "Selectable" : "") + g_type_name(gtkType);
    const GType type = g_type_register_static(gtkType, name.c_str(), &info, GTypeFlags(0));
    const GInterfaceInfo action{InitAction, nullptr, nullptr};
    const GInterfaceInfo selection{InitSelection, nullptr, nullptr};
    if (!g_type_is_a(gtkType, ATK_TYPE_ACTION))
        g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    if (selectable && !g_type_is_a(gtkType, ATK_TYPE_SELECTION))
        g_type_add_interface_static(type, ATK_TYPE_SELECTION, &selection);
    made.emplace(std::pair{gtkType, selectable}, type);
    return type;
}

// --- Items.

Model* OwnerModel(AtkObject* object)
{
    AtkObject* owner = reinterpret_cast<LunvardItem*>(object)->owner;
    return owner ? ModelOf(owner) : nullptr;
}

G_DEFINE_TYPE(LunvardItem, lunvard_item, ATK_TYPE_OBJECT)

void lunvard_item_init(LunvardItem* self)
{
    self->owner = nullptr;
    self->position = -1;
}

void lunvard_item_class_init(LunvardItemClass* klass)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = webview::Guarded([](AtkObject* object) -> const gchar* {
        Model* model = OwnerModel(object);
        const int position = reinterpret_cast<LunvardItem*>(object)->position;
        if (!model || position >= model->items.count())
            return "";
        // Kept on the object, so the text lives as long as the reader may hold it.
        auto* name = new std::string(model->items.name(position));
        g_object_set_data_full(G_OBJECT(object), "lunvard-name", name, [](gpointer data) { delete static_cast<std::string*>(data); });
        return name->c_str();
    });
    atk->get_index_in_parent = +[](AtkObject* object) -> gint { return reinterpret_cast<LunvardItem*>(object)->position; };
    atk->ref_state_set = webview::Guarded([](AtkObject* object) -> AtkStateSet* {
        AtkStateSet* states = atk_state_set_new();
        Model* model = OwnerModel(object);
        if (!model) {
            atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
            return states;
        }
        atk_state_set_add_state(states, ATK_STATE_VISIBLE);
        atk_state_set_add_state(states, ATK_STATE_SHOWING);
        atk_state_set_add_state(states, ATK_STATE_ENABLED);
        atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
        if (model->items.selected) {
            atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
            if (model->items.selected() == reinterpret_cast<LunvardItem*>(object)->position)
                atk_state_set_add_state(states, ATK_STATE_SELECTED);
        }
        return states;
    });
}

// The accessibles of GTK's labels, buttons, entries, windows, check menu items and expanders
// answer no state set at all once their widget is destroyed, where the others answer "defunct".
// The bridge keeps such an object while it is lent to a reader, and fails on it at every walk of
// its cache meanwhile: each of these classes answers "defunct" too.
template <GType (*TypeOf)()>
struct AnswerDefunctWhenGone {
    static inline AtkStateSet* (*own)(AtkObject*) = nullptr;

    static AtkStateSet* States(AtkObject* object)
    {
        if (AtkStateSet* states = own(object))
            return states;
        AtkStateSet* states = atk_state_set_new();
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }

    // On the class before any of its objects exists, so that the classes derived from it take
    // it over and those that call up to it find it there.
    static void Install()
    {
        auto* klass = ATK_OBJECT_CLASS(g_type_class_ref(TypeOf()));
        own = klass->ref_state_set;
        klass->ref_state_set = States;
    }
};

AtkObject* Accessible(wxWindow& control)
{
    return gtk_widget_get_accessible(control.GetHandle());
}

// The widget points to its accessible once it has a model, so that withdrawing finds the models
// without creating an accessible for every other widget.
GQuark WidgetQuark()
{
    static const GQuark quark = g_quark_from_static_string("lunvard-accessible-of-widget");
    return quark;
}

Model& Install(wxWindow& control, AtkRole role, bool selectable = false)
{
    AtkObject* object = Accessible(control);
    if (Model* model = InstalledModel(object))
        return *model;
    const GType type = ControlClassFor(G_OBJECT_TYPE(object), selectable);
    auto* instance = reinterpret_cast<GTypeInstance*>(object);
    instance->g_class = static_cast<GTypeClass*>(g_type_class_ref(type));
    auto* model = new Model;
    model->role = role;
    g_object_set_qdata_full(G_OBJECT(object), ModelQuark(), model, [](gpointer data) {
        auto* m = static_cast<Model*>(data);
        DropItems(*m);
        delete m;
    });
    atk_object_set_role(object, role);
    // The widget holds its accessible for as long as it lives.
    g_object_set_qdata(G_OBJECT(control.GetHandle()), WidgetQuark(), object);
    return *model;
}

void Withdraw(Model& model)
{
    if (model.withdrawn)
        return;
    model.withdrawn = true;
    DropItems(model);
    model.expanded = nullptr;
    model.press = nullptr;
    model.items = {};
}

Model* Installed(wxWindow& control)
{
    return ModelOf(Accessible(control));
}

} // namespace

namespace platform {

void ExposeComboBox(wxWindow& box, const std::string& name, std::function<bool()> expanded)
{
    Model& model = Install(box, ATK_ROLE_COMBO_BOX);
    model.expanded = std::move(expanded);
    atk_object_set_name(Accessible(box), name.c_str());
}

void NotifyExpanded(wxWindow& box, bool expanded)
{
    atk_object_notify_state_change(Accessible(box), ATK_STATE_EXPANDED, expanded);
}

void ExposeButton(wxWindow& button, const std::string& name, std::function<void()> press)
{
    Model& model = Install(button, ATK_ROLE_PUSH_BUTTON);
    model.press = std::move(press);
    atk_object_set_name(Accessible(button), name.c_str());
}

void ExposeList(wxWindow& list, AccessibleItems items)
{
    Model& model = Install(list, ATK_ROLE_LIST, static_cast<bool>(items.selected));
    model.hasItems = true;
    model.itemRole = ATK_ROLE_LIST_ITEM;
    model.items = std::move(items);
}

void TieListToBox(wxWindow& list, wxWindow& box, const std::string& name)
{
    AtkObject* listObject = Accessible(list);
    AtkObject* boxObject = Accessible(box);
    atk_object_set_name(listObject, name.c_str());
    atk_object_add_relationship(boxObject, ATK_RELATION_CONTROLLER_FOR, listObject);
    atk_object_add_relationship(listObject, ATK_RELATION_CONTROLLED_BY, boxObject);
    // The window the list shows in is the box's popup, named as the list, not a window of its own.
    GtkWidget* window = gtk_widget_get_toplevel(list.GetHandle());
    if (GTK_IS_WINDOW(window) && window != gtk_widget_get_toplevel(box.GetHandle())) {
        AtkObject* windowObject = gtk_widget_get_accessible(window);
        atk_object_set_name(windowObject, name.c_str());
        atk_object_add_relationship(windowObject, ATK_RELATION_POPUP_FOR, boxObject);
    }
}

void NotifyItemsChanged(wxWindow& list)
{
    Model* model = Installed(list);
    if (!model)
        return;
    DropItems(*model);
    model->lastSelected = -1;
    g_signal_emit_by_name(Accessible(list), "visible-data-changed");
}

void NotifySelectionMoved(wxWindow& list)
{
    Model* model = Installed(list);
    if (!model || !model->items.selected)
        return;
    AtkObject* object = Accessible(list);
    const int selected = model->items.selected();
    if (selected == model->lastSelected)
        return;
    if (auto found = model->made.find(model->lastSelected); found != model->made.end())
        atk_object_notify_state_change(found->second, ATK_STATE_SELECTED, FALSE);
    model->lastSelected = selected;
    if (AtkObject* item = ItemAt(object, selected)) {
        atk_object_notify_state_change(item, ATK_STATE_SELECTED, TRUE);
        g_signal_emit_by_name(object, "active-descendant-changed", item);
    }
    g_signal_emit_by_name(object, "selection-changed");
}

void ExposeStatusBar(wxWindow& bar, AccessibleItems panels)
{
    Model& model = Install(bar, ATK_ROLE_STATUSBAR);
    model.hasItems = true;
    model.itemRole = ATK_ROLE_LABEL;
    model.items = std::move(panels);
}

void SetAccessibleName(wxWindow& control, const std::string& name)
{
    atk_object_set_name(Accessible(control), name.c_str());
}

void ExposeLabel(wxWindow& panel, const std::string& text)
{
    AtkObject* accessible = Accessible(panel);
    atk_object_set_role(accessible, ATK_ROLE_LABEL);
    atk_object_set_name(accessible, text.c_str());
}

void ExposeAlert(wxWindow& panel, const std::string& text)
{
    AtkObject* accessible = Accessible(panel);
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    atk_object_set_name(accessible, text.c_str());
}

void ExposeNotification(wxWindow& panel, const std::string& name)
{
    AtkObject* accessible = Accessible(panel);
    atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
    atk_object_set_name(accessible, name.c_str());
}

void Announce(wxWindow& panel, const std::string& text)
{
    // ATK has the signal from 2.46 on, without a function to emit it; the bridge passes it on to
    // readers as an announcement event.
    AtkObject* accessible = Accessible(panel);
    if (g_signal_lookup("announcement", G_OBJECT_TYPE(accessible)) != 0)
        g_signal_emit_by_name(accessible, "announcement", text.c_str());
}

void KeepGoneAccessiblesAnswering()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    // Parents first: a class takes over its parent's functions when it is first used.
    AnswerDefunctWhenGone<gtk_label_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_button_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_toggle_button_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_entry_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_window_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_check_menu_item_accessible_get_type>::Install();
    AnswerDefunctWhenGone<gtk_expander_accessible_get_type>::Install();
}

void WithdrawFromReaders(wxWindow& window)
{
    if (GtkWidget* widget = window.GetHandle()) {
        if (auto* object = static_cast<AtkObject*>(g_object_get_qdata(G_OBJECT(widget), WidgetQuark())))
            Withdraw(*InstalledModel(object));
        // GTK's accessible of a notebook page looks up the page's tab label once the page has left
        // the notebook, which fails loudly; it looks only while the tabs are shown.
        if (GTK_IS_NOTEBOOK(widget))
            gtk_notebook_set_show_tabs(GTK_NOTEBOOK(widget), FALSE);
    }
    for (wxWindow* child : window.GetChildren())
        WithdrawFromReaders(*child);
}

} // namespace platform
