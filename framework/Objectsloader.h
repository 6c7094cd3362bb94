#pragma once
// The plug-in loader, generic over the object type; the typed loaders of
// models, criteria, constraints and methods are in the fit core
// (experiment/fitcore/Pluginloaders.h). A loader scans one folder of shared
// libraries, keeps a table from each object type name to the library that
// provides it, creates objects by type name and hands them back to the
// library that made them.
//
// Plug-in contract: a library exports an extern "C" create entry without
// arguments that returns a new object as a pointer to the framework base
// class, and a free entry taking such a pointer that destroys an object the
// same library created (its int result means nothing). A library lacking
// either entry is not a plug-in of that kind.
//
// Every object made by CreateObject holds exactly one load of its library
// until FreeObject. A scan leaves every library it probed unloaded again, and
// the process's current folder as it found it. Between calls a loader holds
// no other load, unless it keeps its libraries loaded (KeepLibrariesLoaded):
// then a library stays loaded from its first object to the loader's end, and
// a scan that runs because a type is looked up (SetFolderOnDemand) keeps the
// libraries it registers, which the lookup is about to need. A loader that
// opens its libraries once (OpenLibrariesOnce) keeps every library it
// registers or makes an object with loaded until the process ends.

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rtl/Dynlib.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Stringlist.h"
#include "rtl/Room.h"

// The library mask of a plug-in folder.
inline constexpr const char* PluginLibraryMask = "*.so";

// "Lib/" in the parent of the running executable's folder: bin/Velkor finds
// Lib/ beside bin/. Always ends with '/'.
std::string FindLibFolder();
// The same rule for any executable path (FindLibFolder applies it to the
// running one).
std::string LibFolderOfExecutable(const std::string& executablePath);

// The error box shown when a type name has no library.
void ShowMissingLibraryError(const std::string& typeName);

template <typename T>
class TObjectsLoader {
public:
    using TProgressEvent = std::function<void(T* object, int index, int count)>;
    using TCreateEntry = T* (*)();
    using TFreeEntry = int (*)(T*);

    TObjectsLoader(std::string createEntryName, std::string freeEntryName)
        : CreateEntryName(std::move(createEntryName)), FreeEntryName(std::move(freeEntryName))
    {
    }
    // Objects still alive keep their library loaded; they stay usable and
    // are the caller's to free through the library's own entry.
    virtual ~TObjectsLoader()
    {
        for (const auto& [path, library] : Kept) rtl::FreeLibrary(library);
    }
    TObjectsLoader(const TObjectsLoader&) = delete;
    TObjectsLoader& operator=(const TObjectsLoader&) = delete;

    // Called for every object created while scanning.
    TProgressEvent OnProgress;
    std::string CreateEntryName;
    std::string FreeEntryName;
    // Registered type names; line i belongs to Files line i. A folder set
    // with SetFolderOnDemand fills both at the first lookup.
    rtl::TStringList Names;
    // After a scan: line i is the full path of the library providing Names line i.
    rtl::TStringList Files;
    // The scanned folder, ending with '/'.
    std::string Folder;
    // Set by an owner whose objects come and go often (a constraint per fit):
    // loading a library takes milliseconds, so the first object's library
    // then stays loaded until the loader ends instead of being loaded again
    // for every object.
    bool KeepLibrariesLoaded = false;
    // Set by the program's own loader: a library is opened once in a
    // process. Every library the loader registers (its probe's load) or
    // makes an object with stays loaded until the process ends, so that
    // neither a later object nor another loader opens it again.
    bool OpenLibrariesOnce = false;

    virtual void Clear()
    {
        Names.Clear();
        Files.Clear();
    }

    // Stores the folder and scans it when it differs from the current one
    // (or its scan is still due).
    void SetFolder(const std::string& folder)
    {
        const std::string normalized = rtl::IncludeTrailingPathDelimiter(folder);
        if (normalized == Folder && !ScanDue) return;
        Folder = normalized;
        Clear();
        Scan();
    }

    // Stores the folder like SetFolder but opens nothing yet: the folder is
    // scanned when a type is first looked up (IndexOfType, FindFileOfObject,
    // CreateObject). A library's start-up uses it, so that loading the
    // library loads none of its own plug-ins before they are needed.
    void SetFolderOnDemand(const std::string& folder)
    {
        const std::string normalized = rtl::IncludeTrailingPathDelimiter(folder);
        if (normalized == Folder) return;
        Folder = normalized;
        Clear();
        ScanDue = true;
    }

    void Scan() { ScanFolder(false); }

    // Names (not paths) of the files of Folder matching the mask, in name
    // order: the first library found becomes a default elsewhere. Hidden
    // files are no plug-ins: a library set aside as ".x.so" stays out.
    void FindFiles(rtl::TStringList& list, const std::string& mask) const
    {
        list.Clear();
        for (const std::string& name : rtl::ListFiles(Folder, mask))
            if (name.front() != '.') list.Add(name);
    }

    // Position of a registered type name (without regard to case); -1 when
    // none. Runs a scan that is due first.
    int IndexOfType(const std::string& typeName)
    {
        ScanIfDue();
        return Names.IndexOf(typeName);
    }

    // Loads the library once more and creates one object through it; the
    // object then holds that load. Null (and no load kept) when the library
    // does not load, lacks an entry or creates nothing.
    T* LoadObject(const std::string& path)
    {
        TLoadedObject loaded = Load(path);
        if (loaded.Get() == nullptr) return nullptr;
        // One more load of a library known to load, held for the loader's
        // life (or the process's): the object's own load comes and goes
        // without unloading it.
        if (KeepLibrariesLoaded || OpenLibrariesOnce) Keep(path);
        // Room in the list first: the object leaves the holder only for a
        // place that is already there.
        rtl::ReserveRoom(Live);
        Live.push_back(loaded.Pass());
        return Live.back().Object;
    }

    // The library path of a registered type; an unregistered name shows the
    // error box and gives "".
    std::string FindFileOfObject(const std::string& typeName)
    {
        const int index = IndexOfType(typeName);
        if (index < 0) {
            ShowMissingLibraryError(typeName);
            return std::string();
        }
        return Files.Strings(index);
    }

    T* CreateObject(const std::string& typeName)
    {
        const std::string path = FindFileOfObject(typeName);
        if (path.empty()) return nullptr;
        return LoadObject(path);
    }

    // Destroys the object through the free entry of the library that created
    // it, drops the load it held and nulls the caller's pointer. Null does
    // nothing; an object this loader did not create raises rtl::Exception.
    void FreeObject(T*& object)
    {
        if (object == nullptr) return;
        auto it =
            std::find_if(Live.begin(), Live.end(), [object](const TLoaded& entry) { return entry.Object == object; });
        if (it == Live.end()) throw rtl::Exception("Cannot free an object that was not created by this plug-in loader");
        TLoaded loaded = *it;
        Live.erase(it);
        object = nullptr;
        Release(loaded);
    }

    // Number of objects created by this loader and not yet freed.
    int LiveObjectsCount() const { return static_cast<int>(Live.size()); }

protected:
    // Records a probe object made during a scan; false declines it.
    virtual bool Register(T* object) = 0;

private:
    // `lookup`: the scan runs because a type is looked up, so a keeping
    // loader keeps the libraries it registers instead of loading them again
    // for the object asked for.
    void ScanFolder(bool lookup)
    {
        ScanDue = false;
        // The listing takes the folder itself: the process's current folder
        // belongs to the user's file dialogs and stays where it was.
        FindFiles(Files, PluginLibraryMask);
        int i = 0;
        while (i < Files.Count()) {
            const std::string path = Folder + Files.Strings(i);
            Files.SetStrings(i, path);
            TLoadedObject probe = Load(path);
            if (probe.Get() == nullptr) {
                Files.Delete(i);
                continue;
            }
            if (OnProgress) OnProgress(probe.Get(), i, Files.Count());
            // A second library offering a registered type would never be
            // reached by name: the first one keeps the name.
            const bool accepted = IndexOfType(probe.Get()->GetType()) < 0 && Register(probe.Get());
            // Taken before the probe's load goes, so the library stays in memory.
            if (accepted && (OpenLibrariesOnce || (KeepLibrariesLoaded && lookup))) Keep(path);
            probe.Reset();
            if (accepted)
                ++i;
            else
                Files.Delete(i);
        }
    }

    // The scan a lookup finds due. A library that fails while probed leaves
    // the table as far as the scan got, as a scan at start-up did: a lookup
    // then simply finds no such type.
    void ScanIfDue()
    {
        if (!ScanDue) return;
        try {
            ScanFolder(true);
        } catch (...) {
        }
    }

    // One lasting load of a library known to load: for the process, or for
    // the loader's life.
    void Keep(const std::string& path)
    {
        if (OpenLibrariesOnce) {
            rtl::KeepLibraryForProcess(path);
            return;
        }
        if (Kept.find(path) != Kept.end()) return;
        // The entry first: a load taken with no room to record it would never
        // be given back.
        const auto entry = Kept.emplace(path, nullptr).first;
        entry->second = rtl::LoadLibrary(path);
        if (entry->second == nullptr) Kept.erase(entry);
    }

    struct TLoaded {
        T* Object = nullptr;
        rtl::TLibHandle Library = nullptr;
        TFreeEntry FreeEntry = nullptr;
    };

    // An object made through a library, with the load of that library it
    // holds: handed back to the library, and the load dropped, when the
    // holder goes without having passed them on.
    class TLoadedObject {
    public:
        TLoadedObject() = default;
        explicit TLoadedObject(const TLoaded& loaded) : Loaded(loaded) {}
        TLoadedObject(TLoadedObject&& other) noexcept : Loaded(std::exchange(other.Loaded, TLoaded{})) {}
        TLoadedObject& operator=(TLoadedObject&&) = delete;
        ~TLoadedObject() { Reset(); }

        T* Get() const { return Loaded.Object; }
        // The caller takes the object and its load over.
        TLoaded Pass() noexcept { return std::exchange(Loaded, TLoaded{}); }
        // Hands the object back now.
        void Reset()
        {
            if (Loaded.Object != nullptr) Release(Pass());
        }

    private:
        TLoaded Loaded;
    };

    TLoadedObject Load(const std::string& path) const
    {
        rtl::TLibHandle library = rtl::LoadLibrary(path);
        if (library == nullptr) return {};
        auto create = reinterpret_cast<TCreateEntry>(rtl::GetProcAddress(library, CreateEntryName.c_str()));
        auto destroy = reinterpret_cast<TFreeEntry>(rtl::GetProcAddress(library, FreeEntryName.c_str()));
        T* object = nullptr;
        if (create != nullptr && destroy != nullptr) {
            try {
                object = create();
            } catch (...) {
                rtl::FreeLibrary(library);
                throw;
            }
        }
        if (object == nullptr) {
            rtl::FreeLibrary(library);
            return {};
        }
        return TLoadedObject(TLoaded{object, library, destroy});
    }

    // Frees the object through its own library, then drops that load.
    static void Release(const TLoaded& loaded)
    {
        loaded.FreeEntry(loaded.Object);
        rtl::FreeLibrary(loaded.Library);
    }

    std::vector<TLoaded> Live;
    // Library path -> the load kept while KeepLibrariesLoaded is set.
    std::map<std::string, rtl::TLibHandle> Kept;
    // Set by SetFolderOnDemand until the folder has been scanned.
    bool ScanDue = false;
};
