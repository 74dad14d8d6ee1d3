/*
 * Converts JSON values to typed fields and back, and keeps the table of component types, found by
 * name or by C++ type. LoadFields matches each key of a JSON object to a FieldInfo and calls its
 * load function; a field the JSON leaves out is not touched and keeps its value. The codecs check
 * the JSON kind, and numbers also for range, and report problems through ThrowFieldError so that
 * the message names the place and the field. The table hands out pointers to its own entries, and
 * created components keep such a pointer, so an entry must stay in place while they are in use.
 */
#include "engine/core/Registry.h"

#include "engine/core/Content.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace rs {

// Does not return: callers go on to use the value right after their check, without a branch for
// the failed case.
void ThrowFieldError(const LoadContext& ctx, const std::string& field, const std::string& problem) {
    throw ContentError(ctx.where() + ": field \"" + field + "\": " + problem);
}

// Six significant digits keep messages short: 1e39 prints as 1e+39, where std::to_string would
// write forty digits before the point.
std::string ShortNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Pictures and controllers are named without their extension, so "a/b" becomes "a/b.svg" or
// "a/b.json"; for the other kinds the value comes back as it is.
std::string AssetFile(AssetKind kind, const std::string& value) {
    switch (kind) {
    case AssetKind::Picture:
        return value + ".svg";
    case AssetKind::Controller:
        return value + ".json";
    case AssetKind::Sound:
    case AssetKind::None:
        break;
    }
    return value;
}

void CheckAssetPath(const std::string& value, LoadContext& ctx, const std::string& field) {
    const std::filesystem::path p(value);
    // Judges the text alone, without looking at the disk. The root name is tested separately
    // because a Windows path such as "C:x" has one and still counts as relative. Only a part that
    // is exactly ".." climbs, so "a/../b" is refused although it would end up inside, while "..b"
    // passes.
    bool climbs = p.is_absolute() || p.has_root_name() || p.has_root_directory();
    for (const auto& part : p)
        climbs = climbs || part == "..";
    if (climbs) ThrowFieldError(ctx, field, "\"" + value + "\" leaves the content folder");
}

void FieldCodec<int>::Load(const Json& j, int& v, LoadContext& ctx, const std::string& f) {
    constexpr auto lo = std::numeric_limits<int>::min();
    constexpr auto hi = std::numeric_limits<int>::max();
    // Each JSON number kind is compared in its own type: casting one that does not fit would be
    // undefined, and cutting it (4294967302 read as 6) would hide the mistake.
    bool fits = false;
    // Must come before the integer test, which is also true for unsigned numbers:
    // 18446744073709551615 read as a signed 64-bit value would turn into -1 and pass the range
    // check.
    if (j.is_number_unsigned()) {
        fits = j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
    } else if (j.is_number_integer()) {
        fits = j.get<std::int64_t>() >= lo && j.get<std::int64_t>() <= hi;
    } else if (j.is_number_float()) {
        const double d = j.get<double>();
        // 2.0 is accepted and 2.5 is not. An infinity equals its own floor and is caught by the
        // range check below.
        if (d != std::floor(d)) ThrowFieldError(ctx, f, "expected a whole number");
        fits = d >= lo && d <= hi;
    } else {
        ThrowFieldError(ctx, f, "expected a whole number");
    }
    if (!fits)
        ThrowFieldError(ctx, f,
                        (j.is_number_float() ? ShortNumber(j.get<double>()) : j.dump()) +
                            " does not fit a whole number (" + std::to_string(lo) + " to " +
                            std::to_string(hi) + ")");
    // Whichever kind it was, the number is now known to be whole and within int, so going through
    // 64 bits changes nothing. Until here v is untouched.
    v = static_cast<int>(j.get<std::int64_t>());
}

namespace {
/// A JSON number as a float; one that a float cannot hold (1e39 would be infinity) is refused.
float FloatOf(const Json& j, LoadContext& ctx, const std::string& f) {
    if (!j.is_number()) ThrowFieldError(ctx, f, "expected a number");
    const double d = j.get<double>();
    // Only the large end is checked: a value too small for a float, such as 1e-50, passes and
    // becomes 0.
    if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
        ThrowFieldError(ctx, f, ShortNumber(d) + " is too large for a number field");
    return static_cast<float>(d);
}
} // namespace

void FieldCodec<float>::Load(const Json& j, float& v, LoadContext& ctx, const std::string& f) {
    v = FloatOf(j, ctx, f);
}
void FieldCodec<double>::Load(const Json& j, double& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_number()) ThrowFieldError(ctx, f, "expected a number");
    v = j.get<double>();
    if (!std::isfinite(v)) ThrowFieldError(ctx, f, "expected a finite number");
}
void FieldCodec<bool>::Load(const Json& j, bool& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_boolean()) ThrowFieldError(ctx, f, "expected true or false");
    v = j.get<bool>();
}
void FieldCodec<std::string>::Load(const Json& j, std::string& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_string()) ThrowFieldError(ctx, f, "expected a string");
    v = j.get<std::string>();
}
static void LoadFloats(const Json& j, float* out, std::size_t n, LoadContext& ctx, const std::string& f,
                       std::size_t minN) {
    // Callers fill out beforehand, because entries past the end of a shorter list are not written.
    if (!j.is_array() || j.size() < minN || j.size() > n)
        ThrowFieldError(ctx, f,
                        "expected a list of " + std::to_string(minN) +
                            (minN == n ? "" : " to " + std::to_string(n)) + " numbers");
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) ThrowFieldError(ctx, f, "expected numbers");
        out[i] = FloatOf(j[i], ctx, f);
    }
}
void FieldCodec<Vec2>::Load(const Json& j, Vec2& v, LoadContext& ctx, const std::string& f) {
    float a[2] = {0, 0};
    LoadFloats(j, a, 2, ctx, f, 2);
    v = {a[0], a[1]};
}
void FieldCodec<Vec3>::Load(const Json& j, Vec3& v, LoadContext& ctx, const std::string& f) {
    float a[3] = {0, 0, 0};
    // Two numbers are enough: [1, 2] gives (1, 2, 0), with z left from the zeroed array.
    LoadFloats(j, a, 3, ctx, f, 2);
    v = {a[0], a[1], a[2]};
}
void FieldCodec<Ref<Object>>::Load(const Json& j, Ref<Object>& v, LoadContext& ctx, const std::string& f) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    // The test for an empty string has to precede the look at the first character.
    if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '@')
        ThrowFieldError(ctx, f, "expected an object reference \"@id\"");
    const std::string id = j.get<std::string>().substr(1);
    Object* o = ctx.ResolveObject(id);
    if (!o) ThrowFieldError(ctx, f, "dangling reference \"@" + id + "\": no object with that id");
    v = o;
}
Json FieldCodec<Ref<Object>>::Save(const Ref<Object>& v) {
    // A handle whose object has been destroyed tests false too, so it is saved as null, which Load
    // reads back as an empty handle.
    return v ? Json("@" + v->name) : Json(nullptr);
}

void FieldCodec<Template>::Load(const Json& j, Template& v, LoadContext& ctx, const std::string& f) {
    if (j.is_null()) {
        v = Template();
        return;
    }
    if (!j.is_string()) ThrowFieldError(ctx, f, "expected a template path such as \"templates/arrow\"");
    try {
        v = ctx.ResolveTemplate(j.get<std::string>());
    } catch (const ContentError& e) {
        // The inner message is wrapped in a new error, so the reader sees which field asked for
        // the template as well as what went wrong with it.
        ThrowFieldError(ctx, f, e.what());
    }
}
Json FieldCodec<Template>::Save(const Template& v) {
    return v ? Json(v.path()) : Json(nullptr);
}

void LoadFields(void* self, const std::vector<FieldInfo>& fields, const Json& obj, LoadContext& ctx,
                const std::string& prefix, const char* skipKey) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Lets the caller keep one key of its own in the same object without it being refused as
        // unknown; null skips nothing.
        if (skipKey && it.key() == skipKey) continue;
        const FieldInfo* found = nullptr;
        for (auto& f : fields)
            if (f.name == it.key()) {
                found = &f;
                break;
            }
        // A misspelt key stops the load instead of leaving a field silently at its old value.
        // Fields loaded before the bad key keep their new values.
        if (!found) ThrowFieldError(ctx, prefix + it.key(), "unknown field");
        found->load(self, it.value(), ctx, prefix + it.key());
    }
}

Json SaveFields(const void* self, const std::vector<FieldInfo>& fields) {
    Json o = Json::object();
    for (auto& f : fields)
        o[f.name] = f.save(self);
    return o;
}

const FieldInfo* ComponentType::FindField(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Get() {
    // Built on the first call, so it is ready even for code that registers types during static
    // initialisation.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Add(ComponentType t) {
    // Each type gets its own heap allocation, so the pointer stored in byType_ stays valid when p
    // is moved into types_ and when either table grows.
    auto p = std::make_unique<ComponentType>(std::move(t));
    byType_[p->typeIndex] = p.get();
    types_[p->name] = std::move(p);
}

const ComponentType* ComponentRegistry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() const {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : types_)
        out.push_back(t.get());
    return out;
}

std::unique_ptr<Component> ComponentRegistry::Create(const ComponentType& t) const {
    auto c = t.create();
    // Set after construction, so a component's constructor cannot use it yet. The address of t is
    // kept, so t must be the registry's entry and not a temporary copy.
    c->type_ = &t;
    return c;
}

const std::function<void(Component&)>* ComponentRegistry::FindAction(const std::string& typeName,
                                                                     const std::string& action) {
    // An unknown type and an unknown action both give nullptr, so a caller that must tell them
    // apart has to look up the type itself. The result points into the registry's entry and is not
    // owned by the caller.
    const ComponentType* t = Get().Find(typeName);
    if (!t) return nullptr;
    auto it = t->actions.find(action);
    return it == t->actions.end() ? nullptr : &it->second;
}

} // namespace rs
