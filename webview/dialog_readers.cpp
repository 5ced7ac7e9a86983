// SPDX-License-Identifier: MIT
// What a screen reader finds of the dialogs the engine draws inside a view.
#include "engine_requests.h"

#include "c_callback.h"

#include <gtk/gtk-a11y.h>

#include <map>
#include <string>
#include <vector>

// DialogHolderClass derives from the accessible class GTK makes for the view's parent, whose
// layout only the checked series is known to keep.
#if !GTK_CHECK_VERSION(3, 24, 0) || GTK_CHECK_VERSION(3, 25, 0)
#error "Checked on GTK 3.24: re-check DialogHolderClass (GTK's accessible classes) and docs/ARCHITECTURE.md"
#endif

namespace webview::detail {

namespace {

// The view's own accessible is the socket of the page's, which lists the page alone, and a page
// waiting for its dialog's answer answers no reader; so the view's parent lists the dialogs over
// it, ahead of the view.
std::vector<GtkWidget*> DialogsOver(GtkWidget* holder)
{
    std::vector<GtkWidget*> found;
    GtkWidget* view = GTK_IS_BIN(holder) ? gtk_bin_get_child(GTK_BIN(holder)) : nullptr;
    const GType dialog = g_type_from_name("WebKitScriptDialogImpl");
    if (view == nullptr || !GTK_IS_CONTAINER(view) || dialog == 0)
        return found;
    struct Search {
        GType type;
        std::vector<GtkWidget*>* found;
    } search{dialog, &found};
    gtk_container_forall(GTK_CONTAINER(view), [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, s->type) && gtk_widget_get_mapped(child) && !gtk_widget_in_destruction(child))
            s->found->push_back(child);
    }, &search);
    return found;
}

GtkWidget* WidgetOf(AtkObject* object)
{
    return GTK_IS_ACCESSIBLE(object) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(object)) : nullptr;
}

AtkObjectClass* GtkClassOf(AtkObject* object)
{
    return ATK_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)));
}

gint HolderChildCount(AtkObject* holder)
{
    GtkWidget* widget = WidgetOf(holder);
    const gint own = GtkClassOf(holder)->get_n_children(holder);
    return own + (widget ? static_cast<gint>(DialogsOver(widget).size()) : 0);
}

AtkObject* HolderChild(AtkObject* holder, gint index)
{
    GtkWidget* widget = WidgetOf(holder);
    const std::vector<GtkWidget*> dialogs = widget ? DialogsOver(widget) : std::vector<GtkWidget*>();
    if (index >= 0 && index < static_cast<gint>(dialogs.size()))
        return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(dialogs[index])));
    return GtkClassOf(holder)->ref_child(holder, index - static_cast<gint>(dialogs.size()));
}

void InitHolderClass(gpointer klass, gpointer)
{
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = Caught<HolderChildCount>;
    atk->ref_child = Caught<HolderChild>;
}

// The same object GTK made, given a class of ours derived from its own.
GType DialogHolderClass(GType gtkType)
{
    static std::map<GType, GType> made;
    if (auto found = made.find(gtkType); found != made.end())
        return found->second;
    GTypeQuery query;
    g_type_query(gtkType, &query);
    const GTypeInfo info{static_cast<guint16>(query.class_size), nullptr, nullptr, InitHolderClass, nullptr, nullptr,
        static_cast<guint16>(query.instance_size), 0, nullptr, nullptr};
    const std::string name = std::string("LunvardDialogHolder") + g_type_name(gtkType);
    const GType type = g_type_register_static(gtkType, name.c_str(), &info, GTypeFlags(0));
    made.emplace(gtkType, type);
    return type;
}

AtkObject* HolderOf(GtkWidget* view)
{
    GtkWidget* holder = gtk_widget_get_parent(view);
    if (holder == nullptr || !GTK_IS_BIN(holder))
        return nullptr;
    AtkObject* object = gtk_widget_get_accessible(holder);
    if (ATK_OBJECT_GET_CLASS(object)->get_n_children != Caught<HolderChildCount>) {
        const GType type = DialogHolderClass(G_OBJECT_TYPE(object));
        reinterpret_cast<GTypeInstance*>(object)->g_class = static_cast<GTypeClass*>(g_type_class_ref(type));
    }
    return object;
}

// The dialog's texts in the order it shows them: its title, then its message.
void CollectLabels(GtkWidget* widget, gpointer data)
{
    if (GTK_IS_LABEL(widget)) {
        const gchar* text = gtk_label_get_text(GTK_LABEL(widget));
        if (text && *text)
            static_cast<std::vector<std::string>*>(data)->push_back(text);
    } else if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), CollectLabels, data);
    }
}

} // namespace

void ExposeDialogToReaders(WebKitWebView* view, GtkWidget* dialog)
{
    AtkObject* holder = HolderOf(GTK_WIDGET(view));
    if (holder == nullptr)
        return;
    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    std::vector<std::string> texts;
    CollectLabels(dialog, &texts);
    // The engine makes it an alert without a name: a reader says the alert's name as it comes.
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    if (!texts.empty())
        atk_object_set_name(accessible, texts.front().c_str());
    if (texts.size() > 1)
        atk_object_set_description(accessible, texts[1].c_str());
    atk_object_set_parent(accessible, holder);
    g_signal_emit_by_name(holder, "children-changed::add", 0, accessible);
    g_signal_connect_object(dialog, "unmap", G_CALLBACK(+[](GtkWidget* gone, gpointer data) {
        g_signal_emit_by_name(data, "children-changed::remove", 0, gtk_widget_get_accessible(gone));
    }), holder, GConnectFlags(0));
}

} // namespace webview::detail
