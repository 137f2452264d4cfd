using System;
using ZorvaEngine;

// Asks the native picture service for a record through the preferences and
// downloads the picture its reply names: the query goes under the query key,
// the reply (one line of comma-separated items: a marker, a text, the
// picture's address, two more texts) is polled under the reply key each frame.
public class RemoteImageQuery : MonoBehaviour
{
    public const int Idle = -1;
    public const int Waiting = 0;
    public const int Downloading = 1;
    public const int Finished = 2;
    public const int WaitingForWithdrawal = 100;

    public string ReplyText1 = FrameworkNames.ImageReplyDefault;
    public string ReplyText3 = "";
    public string ReplyText4 = "";
    public Texture Image;
    public WWW Download;
    public int QueryState = Idle;
    public bool ReplyReceived;
    public bool ImageReady;

    // The last reply refused, so a waiting query warns once per reply.
    string refusedReply;

    void Start()
    {
        DontDestroyOnLoad(gameObject);
        SendQuery1();
    }

    public void SendQuery1()
    {
        Send(FrameworkNames.ImageQuery1, Waiting);
    }

    public void SendQuery2()
    {
        Send(FrameworkNames.ImageQuery2, Waiting);
    }

    public void SendQuery3()
    {
        Send(FrameworkNames.ImageQuery3, WaitingForWithdrawal);
    }

    void Send(string query, int state)
    {
        PlayerPrefs.SetString(FrameworkNames.ImageQueryKey, query);
        QueryState = state;
    }

    void Update()
    {
        Step();
    }

    public void Step()
    {
        switch (QueryState)
        {
        case Waiting:
            TakeReply(PlayerPrefs.GetString(FrameworkNames.ImageReplyKey, ""));
            break;
        case Downloading:
            if (!Download.isDone)
                break;
            if (string.IsNullOrEmpty(Download.error) && Download.texture != null)
            {
                Image = Download.texture;
                DontDestroyOnLoad(Image);
                ImageReady = true;
            }
            else
                Debug.LogWarning("The picture could not be downloaded: " + Download.error);
            QueryState = Finished;
            EndDownload();
            break;
        case WaitingForWithdrawal:
            if (PlayerPrefs.GetString(FrameworkNames.ImageReplyKey, "").Contains(FrameworkNames.ImageWithdrawnMarker))
                ImageReady = false;
            QueryState = Idle;
            break;
        }
    }

    void TakeReply(string reply)
    {
        if (reply.Contains(FrameworkNames.ImageMarker))
        {
            string[] items = reply.Split(',');
            string problem = items.Length < 5 ? "it has fewer than five items"
                             : !IsWebAddress(items[2]) ? "its picture address is not an http or https address"
                             : null;
            if (problem != null)
            {
                if (reply != refusedReply)
                    Debug.LogWarning("The picture reply \"" + reply + "\" is ignored: " + problem);
                refusedReply = reply;
            }
            else
            {
                ReplyReceived = true;
                QueryState = Downloading;
                EndDownload();
                Download = new WWW(items[2]);
                ReplyText1 = items[1];
                ReplyText3 = items[3];
                ReplyText4 = items[4];
            }
        }
        // The query is over; a download it started is not watched, so it is stopped.
        if (reply.Contains(FrameworkNames.ImageDoneMarker))
        {
            QueryState = Finished;
            EndDownload();
        }
    }

    static bool IsWebAddress(string address)
    {
        Uri uri;
        return Uri.TryCreate(address, UriKind.Absolute, out uri) && (uri.Scheme == "http" || uri.Scheme == "https");
    }

    void EndDownload()
    {
        if (Download == null)
            return;
        Download.Dispose();
        Download = null;
    }
}
