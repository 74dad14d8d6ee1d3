#pragma once
// The component registry: every behaviour and engine component declares its name, its fields
// (a table the scene loader, the trace and tests use) and its button actions once:
//
//   void Bow::Describe(TypeBuilder<Bow>& t) {
//       t.field("force", &Bow::force).field("arrow", &Bow::arrow).action("HideEvents", &Bow::HideEvents);
//   }
//   RS_REGISTER_COMPONENT(Bow)
//
// Field values in files are JSON: numbers, booleans, strings, [x, y(, z)] vectors, "@id"
// references to objects (or to a component of the field's type on that object), template
// paths ("templates/arrow"), enum names or numbers, lists and records.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace rs {

using Json = nlohmann::json;

/// Bad content: the message names the file, the object path and the field.
class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Template;
class Object;

/// What a field decoder needs: how to resolve "@id" references and template paths.
class LoadContext {
  public:
    virtual ~LoadContext() = default;
    virtual Object* ResolveObject(const std::string& id) = 0;
    virtual Template ResolveTemplate(const std::string& path) = 0;
    /// "file: object path" of what is being loaded, for messages.
    virtual std::string where() const = 0;
};

[[noreturn]] void ThrowFieldError(const LoadContext& ctx, const std::string& field,
                                  const std::string& problem);

/// A number as messages show it: at most six significant digits ("1e+39", "4.29497e+09").
std::string ShortNumber(double v);

/// The values a number field accepts, both ends included; for a vector or a list, every number
/// in it. Checked when the field is decoded, so a value Box2D cannot take never reaches it.
struct FieldRange {
    double min = 0.0;
    double max = 0.0;
};

// ---- codecs: one per field type ----
template <class T, class = void> struct FieldCodec;

template <> struct FieldCodec<int> {
    static void Load(const Json& j, int& v, LoadContext&, const std::string&);
    static Json Save(const int& v) { return v; }
};
template <> struct FieldCodec<float> {
    static void Load(const Json& j, float& v, LoadContext&, const std::string&);
    static Json Save(const float& v) { return v; }
};
template <> struct FieldCodec<double> {
    static void Load(const Json& j, double& v, LoadContext&, const std::string&);
    static Json Save(const double& v) { return v; }
};
template <> struct FieldCodec<bool> {
    static void Load(const Json& j, bool& v, LoadContext&, const std::string&);
    static Json Save(const bool& v) { return v; }
};
template <> struct FieldCodec<std::string> {
    static void Load(const Json& j, std::string& v, LoadContext&, const std::string&);
    static Json Save(const std::string& v) { return v; }
};
template <> struct FieldCodec<Vec2> {
    static void Load(const Json& j, Vec2& v, LoadContext&, const std::string&);
    static Json Save(const Vec2& v) { return Json::array({v.x, v.y}); }
};
template <> struct FieldCodec<Vec3> {
    static void Load(const Json& j, Vec3& v, LoadContext&, const std::string&);
    static Json Save(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};
template <> struct FieldCodec<Ref<Object>> {
    static void Load(const Json& j, Ref<Object>& v, LoadContext&, const std::string&);
    static Json Save(const Ref<Object>& v);
};
template <> struct FieldCodec<Template> {
    static void Load(const Json& j, Template& v, LoadContext&, const std::string&);
    static Json Save(const Template& v);
};

/// Enums are written by name; a type opts in by declaring, next to it,
///   std::span<const char* const> EnumNames(MyEnum);   // names in value order
template <class E> struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Load(const Json& j, E& v, LoadContext& ctx, const std::string& f) {
        if (j.is_number_integer()) {
            // Only the numbers of named values: anything else would be a value no code expects.
            const auto names = EnumNames(E{});
            if (j.is_number_unsigned() ? j.get<std::uint64_t>() >= names.size()
                                       : j.get<std::int64_t>() < 0 ||
                                             j.get<std::int64_t>() >= static_cast<std::int64_t>(names.size()))
                ThrowFieldError(ctx, f,
                                "expected a name or a number from 0 to " + std::to_string(names.size() - 1));
            v = static_cast<E>(j.get<int>());
            return;
        }
        if (j.is_string()) {
            auto names = EnumNames(E{});
            for (std::size_t i = 0; i < names.size(); ++i)
                if (j.get<std::string>() == names[i]) {
                    v = static_cast<E>(i);
                    return;
                }
            ThrowFieldError(ctx, f, "unknown value \"" + j.get<std::string>() + "\"");
        }
        ThrowFieldError(ctx, f, "expected a name or a number");
    }
    static Json Save(const E& v) {
        auto names = EnumNames(E{});
        auto i = static_cast<std::size_t>(v);
        return i < names.size() ? Json(names[i]) : Json(static_cast<int>(v));
    }
};

/// A reference to a component: "@id" names the object; the first component of type T on it.
template <class T> struct FieldCodec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void Load(const Json& j, Ref<T>& v, LoadContext& ctx, const std::string& f) {
        Ref<Object> o;
        FieldCodec<Ref<Object>>::Load(j, o, ctx, f);
        if (!o) {
            v = nullptr;
            return;
        }
        T* c = o->template GetComponent<T>();
        if (!c) ThrowFieldError(ctx, f, "object \"" + o->name + "\" has no component of the field's type");
        v = c;
    }
    static Json Save(const Ref<T>& v) { return v ? Json("@" + v->object().name) : Json(nullptr); }
};

template <class V>
void CheckFieldRange(const V& v, const FieldRange& r, LoadContext& ctx, const std::string& f) {
    if constexpr (std::is_arithmetic_v<V>) {
        if (!(static_cast<double>(v) >= r.min && static_cast<double>(v) <= r.max))
            ThrowFieldError(ctx, f,
                            ShortNumber(static_cast<double>(v)) + " is outside " + ShortNumber(r.min) +
                                " to " + ShortNumber(r.max));
    } else if constexpr (std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3>) {
        for (int i = 0; i < V::length(); ++i)
            CheckFieldRange(v[i], r, ctx, f);
    } else {
        for (std::size_t i = 0; i < v.size(); ++i)
            CheckFieldRange(v[i], r, ctx, f + "[" + std::to_string(i) + "]");
    }
}

template <class T> struct FieldCodec<std::vector<T>> {
    static void Load(const Json& j, std::vector<T>& v, LoadContext& ctx, const std::string& f) {
        if (!j.is_array()) ThrowFieldError(ctx, f, "expected a list");
        v.clear();
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            FieldCodec<T>::Load(j[i], v[i], ctx, f + "[" + std::to_string(i) + "]");
    }
    static Json Save(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& e : v)
            a.push_back(FieldCodec<T>::Save(e));
        return a;
    }
};

// ---- field tables ----
/// A string field that names a file under the content folder.
enum class AssetKind {
    None,
    Picture,    // "art/<name>": content/art/<name>.svg
    Controller, // "animations/<name>": content/animations/<name>.json
    Sound,      // "audio/<file>": content/audio/<file>
};

/// The file an asset field's value names, relative to the content folder.
std::string AssetFile(AssetKind kind, const std::string& value);
/// Throws a field error when `value` is absolute or climbs out of the content folder ("..").
void CheckAssetPath(const std::string& value, LoadContext& ctx, const std::string& field);

struct FieldInfo {
    std::string name;
    /// The field names a template that its behaviour copies during play.
    bool holdsTemplate = false;
    /// The field names a file that `ropeshot check` makes sure exists.
    AssetKind asset = AssetKind::None;
    std::function<void(void* self, const Json&, LoadContext&, const std::string& fieldPath)> load;
    std::function<Json(const void* self)> save;
};

template <class T> class FieldTable {
  public:
    template <class V> FieldTable& field(const std::string& name, V T::*member) {
        fields_.push_back(
            FieldInfo{name, std::is_same_v<V, Template>, AssetKind::None,
                      [member](void* self, const Json& j, LoadContext& ctx, const std::string& path) {
                          FieldCodec<V>::Load(j, static_cast<T*>(self)->*member, ctx, path);
                      },
                      [member](const void* self) {
                          return FieldCodec<V>::Save(static_cast<const T*>(self)->*member);
                      }});
        return *this;
    }
    /// A number field (or a vector or list of numbers) that only takes values in `range`.
    template <class V> FieldTable& field(const std::string& name, V T::*member, FieldRange range) {
        field(name, member);
        auto& f = fields_.back();
        f.load = [member, range](void* self, const Json& j, LoadContext& ctx, const std::string& path) {
            V& v = static_cast<T*>(self)->*member;
            FieldCodec<V>::Load(j, v, ctx, path);
            CheckFieldRange(v, range, ctx, path);
        };
        return *this;
    }
    /// A string field naming a file under the content folder ("art/boy"); paths that leave the
    /// folder are refused when decoded.
    FieldTable& field(const std::string& name, std::string T::*member, AssetKind kind) {
        field(name, member);
        auto& f = fields_.back();
        f.asset = kind;
        f.load = [member](void* self, const Json& j, LoadContext& ctx, const std::string& path) {
            std::string& v = static_cast<T*>(self)->*member;
            FieldCodec<std::string>::Load(j, v, ctx, path);
            CheckAssetPath(v, ctx, path);
        };
        return *this;
    }
    /// A field with a check of its own: `problem` says what is wrong with a decoded value ("" when
    /// nothing is), and may name the element at fault by appending to `where` ("[2]").
    template <class V>
    FieldTable& field(const std::string& name, V T::*member,
                      std::string (*problem)(const V&, std::string& where)) {
        field(name, member);
        fields_.back().load = [member, problem](void* self, const Json& j, LoadContext& ctx,
                                                const std::string& path) {
            V& v = static_cast<T*>(self)->*member;
            FieldCodec<V>::Load(j, v, ctx, path);
            std::string where = path;
            if (std::string p = problem(v, where); !p.empty()) ThrowFieldError(ctx, where, p);
        };
        return *this;
    }
    std::vector<FieldInfo>& fields() { return fields_; }

  protected:
    std::vector<FieldInfo> fields_;
};

/// Plain records inside lists (a level-map entry): `static void Describe(RecordBuilder<T>&)`.
template <class T> using RecordBuilder = FieldTable<T>;

void LoadFields(void* self, const std::vector<FieldInfo>& fields, const Json& obj, LoadContext& ctx,
                const std::string& prefix, const char* skipKey);
Json SaveFields(const void* self, const std::vector<FieldInfo>& fields);

template <class T>
struct FieldCodec<T, std::void_t<decltype(T::Describe(std::declval<RecordBuilder<T>&>())),
                                 std::enable_if_t<!std::is_base_of_v<Component, T>>>> {
    static std::vector<FieldInfo>& Fields() {
        static std::vector<FieldInfo> f = [] {
            RecordBuilder<T> b;
            T::Describe(b);
            return b.fields();
        }();
        return f;
    }
    static void Load(const Json& j, T& v, LoadContext& ctx, const std::string& f) {
        if (!j.is_object()) ThrowFieldError(ctx, f, "expected a record");
        LoadFields(&v, Fields(), j, ctx, f + ".", nullptr);
    }
    static Json Save(const T& v) { return SaveFields(&v, Fields()); }
};

/// What a scene makes in the physics world: counted before it is built, so that a scene Box2D
/// could not hold, or could not step in time, is refused rather than built.
struct WorldBuilds {
    std::size_t bodies = 0;
    std::size_t joints = 0;
    WorldBuilds& operator+=(const WorldBuilds& o) {
        bodies += o.bodies;
        joints += o.joints;
        return *this;
    }
};
/// What one instance of a template makes (the world counts it).
using TemplateBuilds = std::function<WorldBuilds(const Template&)>;

struct ComponentType {
    std::string name;
    /// What a component of this type makes in the physics world, itself and once started (a
    /// rope's links); unset for types that make nothing.
    std::function<WorldBuilds(const Component&, const TemplateBuilds&)> builds;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::map<std::string, std::function<void(Component&)>> actions;
    /// Is `c` of this type (or derived from it)?
    std::function<bool(const Component*)> isInstance;
    /// What is wrong with a component whose fields are all decoded, taken as a whole (a shape
    /// Box2D cannot make, a joint to its own body): "" when nothing is; sets `field` to the
    /// field at fault. Empty for most types.
    std::function<std::string(const Component&, std::string& field)> check;
    std::type_index typeIndex = typeid(void);

    const FieldInfo* FindField(const std::string& n) const;
};

template <class T> class TypeBuilder : public FieldTable<T> {
  public:
    template <class V> TypeBuilder& field(const std::string& name, V T::*member) {
        FieldTable<T>::field(name, member);
        return *this;
    }
    template <class V> TypeBuilder& field(const std::string& name, V T::*member, FieldRange range) {
        FieldTable<T>::field(name, member, range);
        return *this;
    }
    TypeBuilder& field(const std::string& name, std::string T::*member, AssetKind kind) {
        FieldTable<T>::field(name, member, kind);
        return *this;
    }
    template <class V>
    TypeBuilder& field(const std::string& name, V T::*member,
                       std::string (*problem)(const V&, std::string&)) {
        FieldTable<T>::field(name, member, problem);
        return *this;
    }
    /// A check of the whole component once its fields are decoded (see ComponentType::check).
    TypeBuilder& check(std::string (*problem)(const T&, std::string& field)) {
        check_ = [problem](const Component& c, std::string& field) {
            return problem(static_cast<const T&>(c), field);
        };
        return *this;
    }
    std::function<std::string(const Component&, std::string&)>& wholeCheck() { return check_; }
    /// A public operation without arguments that buttons can call by "Type.Action".
    TypeBuilder& action(const std::string& name, void (T::*fn)()) {
        actions_[name] = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    std::map<std::string, std::function<void(Component&)>>& actions() { return actions_; }
    /// What a component of this type makes in the physics world (see ComponentType::builds).
    TypeBuilder& builds(std::function<WorldBuilds(const T&, const TemplateBuilds&)> f) {
        builds_ = [f = std::move(f)](const Component& c, const TemplateBuilds& t) {
            return f(static_cast<const T&>(c), t);
        };
        return *this;
    }
    std::function<WorldBuilds(const Component&, const TemplateBuilds&)>& builds() { return builds_; }

  private:
    std::map<std::string, std::function<void(Component&)>> actions_;
    std::function<std::string(const Component&, std::string&)> check_;
    std::function<WorldBuilds(const Component&, const TemplateBuilds&)> builds_;
};

class ComponentRegistry {
  public:
    static ComponentRegistry& Get();
    void Add(ComponentType t);
    const ComponentType* Find(const std::string& name) const;
    const ComponentType* Find(std::type_index t) const;
    std::vector<const ComponentType*> All() const;
    /// Creates a registered component with its type set.
    std::unique_ptr<Component> Create(const ComponentType& t) const;
    /// Finds "Type.Action" and calls it on `c` (which must be of that type).
    static const std::function<void(Component&)>* FindAction(const std::string& typeName,
                                                             const std::string& action);

  private:
    std::map<std::string, std::unique_ptr<ComponentType>> types_;
    std::map<std::type_index, const ComponentType*> byType_;
};

template <class T, class = void> struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(T::Describe(std::declval<TypeBuilder<T>&>()))>> : std::true_type {
};

template <class T> bool RegisterComponent(const char* name) {
    ComponentType t;
    t.name = name;
    t.create = [] { return std::unique_ptr<Component>(new T()); };
    t.isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    t.typeIndex = typeid(T);
    TypeBuilder<T> b;
    if constexpr (HasDescribe<T>::value) T::Describe(b);
    t.fields = std::move(b.fields());
    t.actions = std::move(b.actions());
    t.check = std::move(b.wholeCheck());
    t.builds = std::move(b.builds());
    ComponentRegistry::Get().Add(std::move(t));
    return true;
}

#define RS_REGISTER_COMPONENT(T)                                                                             \
    namespace {                                                                                              \
    [[maybe_unused]] const bool rs_registered_##T = ::rs::RegisterComponent<T>(#T);                          \
    }

} // namespace rs
