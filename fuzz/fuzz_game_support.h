#pragma once
// A fresh engine over a small built-in title whose pages hold commands that keep a state: a box
// and a timer whose handler waits, a call into a waiting page, a flip over a time and a sound stop
// that waits. The game-record fuzz target loads records into it; the seed writer saves from it.
#include "base/error.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/images.h"
#include "components/label.h"
#include "components/message.h"
#include "engine/builtins.h"
#include "engine/componentkinds.h"
#include "engine/gamesave.h"
#include "engine/objcommands.h"
#include "engine/scenario.h"
#include "params/functable.h"
#include "params/paramcollection.h"

#include <cstdlib>
#include <map>
#include <memory>

namespace ruko::fuzz {

// Pages compiled from sources (file, page, text); a source that does not compile ends the run.
inline std::map<std::string, std::vector<uint8_t>> CompileOrAbort(const std::vector<TScenarioSource>& sources)
{
    std::vector<TCompiledPage> compiled;
    std::vector<TScenarioError> errors;
    if (!CompileScenarios(sources, compiled, errors)) std::abort();
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (TCompiledPage& page : compiled)
        bytes[page.PageName] = std::move(page.Bytes);
    return bytes;
}

inline const std::map<std::string, std::vector<uint8_t>>& GamePages()
{
    static const std::map<std::string, std::vector<uint8_t>> pages =
        CompileOrAbort({{"main.rss", "main.rsb",
                         "#mask box PR_NAME PR_WIDTH PR_HEIGHT\n"
                         "#mask timer PR_NAME PR_DELAY PR_ONNOTIFY\n"
                         "var int global n = 1\n"
                         "box PR_NAME: \"b\", PR_WIDTH: 10, PR_HEIGHT: 10\n"
                         "timer PR_NAME: \"t\", PR_DELAY: 30, PR_ONNOTIFY: \"handler.rsb:tick\"\n"
                         "call sub.rsb -> n\n"
                         "flip 1, 100, 0, 1, [\"b\"]\n"
                         "wait 50\n"
                         "jump main.rsb\n"},
                        {"sub.rss", "sub.rsb", "wait 60 if n > 0\nstop \"t\", 100, 1, 0\n"},
                        {"handler.rss", "handler.rsb", "label tick\ncalc n = n + 1\nwait 30\nexit\n"}});
    return pages;
}

// The variable store with the built-ins, the component list and the call manager, started at
// main.rsb; freed in the player's order.
class TGameEngine
{
  public:
    TGameEngine()
    {
        TerminateRequested = false;
        GameTime = 0;
        FrameDelta = 15;
        RegisterComponentKinds(ComponentKinds());
        paramMan_.Create();
        InstallBuiltins(sysFuncMan_.Create(), services_);
        TCallManHost host;
        host.LoadFile = [](const std::string& name) {
            auto it = GamePages().find(name);
            if (it == GamePages().end()) RaiseError(name + Utf8ToCp932(":ファイルがありません"));
            return it->second;
        };
        host.FileAvailable = [](const std::string& name) { return GamePages().count(name) != 0; };
        host.FindComponent = ComponentHandleOf;
        host.ComponentName = ComponentNameOf;
        host.ResetWorld = ResetComponents;
        Calls = std::make_unique<TCallMan>(std::move(host), events_);
        BindCallManager(services_, *Calls);
        systemHost_ = MakeSystemHost(services_);
        ParamMan->SetHost(systemHost_.get());
        components_ = std::make_unique<TComponentList>(events_, 64, 48);
        Calls->Start("main.rsb");
    }
    ~TGameEngine()
    {
        ParamMan->SetHost(nullptr);
        Calls.reset();
        components_.reset();
        systemHost_.reset();
        sysFuncMan_.Reset();
        paramMan_.Reset();
        TerminateRequested = false;
    }
    TGameEngine(const TGameEngine&) = delete;
    TGameEngine& operator=(const TGameEngine&) = delete;

    // Frames without painting: what a record holds is stepped, not drawn.
    void Frames(int count)
    {
        for (int i = 0; i < count && !TerminateRequested; ++i) {
            GameTime += 15;
            Calls->Step();
            Bases->InputStep(15);
            Bases->Step();
        }
    }
    TGameParts Parts() { return {Bases, Calls.get(), ParamMan, &Tables}; }

    std::unique_ptr<TCallMan> Calls;
    TDBManager Tables;

  private:
    TProcessObject<TParamCollection> paramMan_{ParamMan};
    TProcessObject<TSysFuncMan> sysFuncMan_{SysFuncMan};
    TBuiltinServices services_;
    TTimerList events_;
    std::unique_ptr<TSystemHost> systemHost_;
    std::unique_ptr<TComponentList> components_;
};

} // namespace ruko::fuzz
