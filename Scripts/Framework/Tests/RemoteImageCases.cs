// The picture query against a reply written by the case and a picture served
// over HTTP from 127.0.0.1 by the case itself.
using System;
using System.Collections;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    // Answers one HTTP request with a PNG picture, on a thread of its own.
    public sealed class OnePictureServer : IDisposable
    {
        readonly TcpListener listener;
        readonly Thread thread;
        readonly byte[] picture;

        public OnePictureServer(byte[] picture)
        {
            this.picture = picture;
            listener = new TcpListener(IPAddress.Loopback, 0);
            listener.Start();
            thread = new Thread(Serve);
            thread.IsBackground = true;
            thread.Start();
        }

        public int Port { get { return ((IPEndPoint)listener.LocalEndpoint).Port; } }

        void Serve()
        {
            try
            {
                using (TcpClient client = listener.AcceptTcpClient())
                using (NetworkStream stream = client.GetStream())
                {
                    // The request ends with an empty line.
                    StringBuilder request = new StringBuilder();
                    while (!request.ToString().Contains("\r\n\r\n"))
                    {
                        int b = stream.ReadByte();
                        if (b < 0)
                            return;
                        request.Append((char)b);
                    }
                    byte[] head = Encoding.ASCII.GetBytes("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                                          picture.Length + "\r\nConnection: close\r\n\r\n");
                    stream.Write(head, 0, head.Length);
                    stream.Write(picture, 0, picture.Length);
                }
            }
            catch (Exception)
            {
                // The listener was stopped.
            }
        }

        public void Dispose()
        {
            listener.Stop();
        }
    }

    // An RGB PNG of one colour, its image data in stored (uncompressed) deflate blocks.
    public static class PngWriter
    {
        static uint[] crcTable;

        static uint Crc(byte[] data, int start, int count)
        {
            if (crcTable == null)
            {
                crcTable = new uint[256];
                for (uint n = 0; n < 256; ++n)
                {
                    uint c = n;
                    for (int k = 0; k < 8; ++k)
                        c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                    crcTable[n] = c;
                }
            }
            uint crc = 0xFFFFFFFFu;
            for (int i = start; i < start + count; ++i)
                crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
            return crc ^ 0xFFFFFFFFu;
        }

        static void BigEndian(Stream s, uint v)
        {
            s.WriteByte((byte)(v >> 24));
            s.WriteByte((byte)(v >> 16));
            s.WriteByte((byte)(v >> 8));
            s.WriteByte((byte)v);
        }

        static void Chunk(Stream s, string type, byte[] body)
        {
            byte[] all = new byte[4 + body.Length];
            Encoding.ASCII.GetBytes(type).CopyTo(all, 0);
            body.CopyTo(all, 4);
            BigEndian(s, (uint)body.Length);
            s.Write(all, 0, all.Length);
            BigEndian(s, Crc(all, 0, all.Length));
        }

        public static byte[] Solid(int width, int height, byte r, byte g, byte b)
        {
            byte[] raw = new byte[height * (1 + 3 * width)];
            for (int y = 0, i = 0; y < height; ++y)
            {
                raw[i++] = 0; // no filter
                for (int x = 0; x < width; ++x)
                {
                    raw[i++] = r;
                    raw[i++] = g;
                    raw[i++] = b;
                }
            }
            MemoryStream zlib = new MemoryStream();
            zlib.WriteByte(0x78);
            zlib.WriteByte(0x01);
            for (int offset = 0; offset < raw.Length || offset == 0; )
            {
                int length = Math.Min(65535, raw.Length - offset);
                bool last = offset + length >= raw.Length;
                zlib.WriteByte((byte)(last ? 1 : 0));
                zlib.WriteByte((byte)length);
                zlib.WriteByte((byte)(length >> 8));
                zlib.WriteByte((byte)~length);
                zlib.WriteByte((byte)(~length >> 8));
                zlib.Write(raw, offset, length);
                offset += length;
                if (last)
                    break;
            }
            uint a = 1, s2 = 0;
            foreach (byte v in raw)
            {
                a = (a + v) % 65521;
                s2 = (s2 + a) % 65521;
            }
            BigEndian(zlib, (s2 << 16) | a);

            MemoryStream png = new MemoryStream();
            png.Write(new byte[] { 137, 80, 78, 71, 13, 10, 26, 10 }, 0, 8);
            MemoryStream header = new MemoryStream();
            BigEndian(header, (uint)width);
            BigEndian(header, (uint)height);
            header.Write(new byte[] { 8, 2, 0, 0, 0 }, 0, 5);
            Chunk(png, "IHDR", header.ToArray());
            Chunk(png, "IDAT", zlib.ToArray());
            Chunk(png, "IEND", new byte[0]);
            return png.ToArray();
        }
    }

    public static class RemoteImageCases
    {
        static RemoteImageQuery NewQuery(string name)
        {
            PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, "");
            return (RemoteImageQuery)new GameObject(name).AddComponent(typeof(RemoteImageQuery));
        }

        [Case]
        static IEnumerator AReplyNamesThePictureThatIsDownloaded()
        {
            using (OnePictureServer server = new OnePictureServer(PngWriter.Solid(64, 64, 200, 30, 30)))
            {
                RemoteImageQuery query = NewQuery("picture query");
                yield return null; // Start sends query 1
                Check.Equal(FrameworkNames.ImageQuery1, PlayerPrefs.GetString(FrameworkNames.ImageQueryKey), "query 1");
                Check.Equal(RemoteImageQuery.Waiting, query.QueryState, "waiting for the reply");

                PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, FrameworkNames.ImageMarker + "1,b");
                yield return null;
                yield return null;
                Check.Equal(RemoteImageQuery.Waiting, query.QueryState, "a reply of two items is ignored");
                Check.Equal(FrameworkNames.ImageReplyDefault, query.ReplyText1, "its texts are not taken");

                PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, FrameworkNames.ImageMarker + "1,b,http://127.0.0.1:" +
                                      server.Port + "/p.png,d,e");
                for (int frame = 0; frame < 300 && query.QueryState != RemoteImageQuery.Finished; ++frame)
                    yield return null;
                Check.Equal(RemoteImageQuery.Finished, query.QueryState, "finished");
                Check.True(query.ReplyReceived, "the reply was received");
                Check.Equal("b", query.ReplyText1, "item 1");
                Check.Equal("d", query.ReplyText3, "item 3");
                Check.Equal("e", query.ReplyText4, "item 4");
                Check.True(query.ImageReady, "the picture is ready");
                Check.True(query.Image != null, "the picture");
                Check.Equal(64, query.Image.width, "its width");
                Check.Equal(64, query.Image.height, "its height");
                Check.True(query.Download == null, "the download is released");

                query.SendQuery3();
                PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, FrameworkNames.ImageWithdrawnMarker);
                yield return null;
                Check.Equal(RemoteImageQuery.Idle, query.QueryState, "query 3 is answered in one frame");
                Check.True(!query.ImageReady, "the picture is withdrawn");
                Check.True(query.Image != null, "but kept");
                ZorvaEngine.Object.Destroy(query.gameObject);
            }
        }

        [Case]
        static IEnumerator BothMarkersEndTheQueryAndStopItsDownload()
        {
            RemoteImageQuery query = NewQuery("ended query");
            yield return null;
            // Nothing listens on the address: the download could only hang or fail.
            query.Step();
            PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, FrameworkNames.ImageMarker + ",b,http://127.0.0.1:9/p.png,d,e " +
                                  FrameworkNames.ImageDoneMarker);
            query.Step();
            Check.Equal(RemoteImageQuery.Finished, query.QueryState, "both markers end the query");
            Check.True(query.Download == null, "the download it started is stopped");
            Check.Equal("b", query.ReplyText1, "the texts are taken");

            query.SendQuery2();
            PlayerPrefs.SetString(FrameworkNames.ImageReplyKey, FrameworkNames.ImageMarker + ",b,file:///etc/passwd,d,e");
            query.Step();
            Check.Equal(RemoteImageQuery.Waiting, query.QueryState, "only http and https addresses are fetched");
            Check.True(query.Download == null, "nothing downloads");
            ZorvaEngine.Object.Destroy(query.gameObject);
        }
    }
}
