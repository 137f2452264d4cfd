using System.Collections;
using ZorvaEngine;

// The map level's top-level coroutine and its small animations: on every
// entry it decides from the flags a stage or screen left what to show first,
// then loops over the world map and the briefing until a stage is launched.
// Only the NextAction values 0 (map), 2 (briefing) and 3 (launch) exist.
public partial class MenuController
{
    public IEnumerator ShortWaitRoutine()
    {
        yield return new WaitForSeconds(0.03f);
    }

    // The number of the first stage whose result text is empty or the default.
    public int CountProgress()
    {
        string s = Stats.GetNamedString(StageStateName(Progress), "");
        while (s != "" && s != GameNames.StageStateDefault)
        {
            ++Progress;
            s = Stats.GetNamedString(StageStateName(Progress), "");
        }
        return Progress;
    }

    // Open the region of the selected stage at once only after a won stage that
    // was not the last of its region.
    public bool AutoOpen()
    {
        return !Stats.Flag1 && !Stats.Defeated && !RegionFinished;
    }

    public IEnumerator MapFlowRoutine()
    {
        StartCoroutine(ShortWaitRoutine());
        if (Stats.ShowCreditsOnMap)
        {
            yield return StartCreditsRoll();
            Stats.NamedValuesLoadedA = true;
            ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
            yield return new WaitForSeconds(100f);
        }
        NoticeHolder = new GameObject(GameNames.NoticeHolderName);
        AwardCheckRamp = Ramps.CreateRamp(0f, 1f, 1f);
        CountProgress();
        Stats.DebugLog(GameNames.MapProgressLogText + Progress);
        if (Progress == 0 && Stats.Flag1)
            yield return StartCreditsRoll();
        if (!Stats.Flag1)
        {
            if (Stats.Defeated)
                yield return StartGameOverPanel();
            else
            {
                yield return StartStageResults();
                if (Stats.Level == StageCount)
                {
                    ScreenScaffold.FindLoader().LoadLevel(GameNames.EndingLevelName);
                    yield return new WaitForSeconds(100f);
                }
            }
        }
        do
        {
            UpdatePointer();
            yield return new WaitForSeconds(0.01f);
        } while (Pointer.buttonDown);
        while (NextAction != 3)
        {
            if (NextAction == 0)
                yield return StartWorldMap(AutoOpen());
            else if (NextAction == 2)
                yield return StartMissionBriefing();
            else
                yield return null;
        }
        yield return new WaitForSeconds(1f / 30f);
        yield return StartLoadingTips();
        yield return new WaitForSeconds(3f);
        Stats.SaveNamedValues();
        Stats.DebugLog(GameNames.StageRequestLogText + Stats.MapName());
        ScreenScaffold.FindLoader().LoadLevel(Stats.MapName());
    }

    public SpriteAtlas167 MarkerBatch;

    public IEnumerator MapMarkerRoutine(Vector3 point)
    {
        MarkersIdle = false;
        SpriteAtlas167 batch = null;
        ValueRamp ramp = Ramps.CreateRamp(0f, 1f, 2f);
        while (ramp.IsRunning() && !StopMarkers)
            yield return new WaitForSeconds(0f);
        Ramps.Remove(ramp);
        if (!StopMarkers)
        {
            batch = new SpriteAtlas167(GameNames.MarkerBatchName, Sheet(GameNames.MapSheetName), 1, point.x, point.y,
                                       360f, 15);
            MarkerBatch = batch;
            HUDQuad quad = batch.AddQuad(batch.Frames[17], 0f);
            quad.HalveScale();
            ramp = Ramps.CreateRamp(0f, 1f, 2f);
            do
            {
                float t = ramp.Value;
                quad.SetColor(1f, 1f, 1f, t);
                float scale = Mathf.Lerp(1f, 0.25f, t);
                quad.SetScale(scale, scale);
                yield return new WaitForSeconds(1f / 30f);
            } while (ramp.IsRunning() && !StopMarkers);
            Ramps.Remove(ramp);
            ramp = Ramps.CreateRamp(0f, 1f, 3f);
            do
            {
                float t = ramp.Value;
                quad.SetColor(1f, 1f, 1f, 1f - t);
                float scale = Mathf.Lerp(0.25f, 0.3f, t);
                quad.SetScale(scale, scale);
                yield return new WaitForSeconds(1f / 30f);
            } while (ramp.IsRunning() && !StopMarkers);
            Ramps.Remove(ramp);
        }
        if (batch != null)
            batch.Destroy();
        yield return new WaitForSeconds(0f);
        MarkersIdle = true;
    }

    public IEnumerator NoticeRoutine(int awardIndex)
    {
        return ScreenScaffold.AwardNotice(Ramps, NoticeHolder, Sheet(GameNames.NoticeTextureName), awardIndex);
    }
}
